import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

// The session manager's dialog content: the tabs "Sessions" and "Import Logs" over the model's two
// parts. "import" as the action shows "Import Logs" in front (switched on the next frame).
Item {
    id: root
    property AddStreamView model: null

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Metrics.dp(10)
        spacing: 0
        TabBar {
            id: tabs
            objectName: "session_manager_tabs"
            Layout.fillWidth: true
            Layout.preferredHeight: Metrics.dp(40)
            TabButton { objectName: "tab_sessions"; text: "Sessions"; height: Metrics.dp(40) }
            TabButton { objectName: "tab_import"; text: "Import Logs"; height: Metrics.dp(40) }
        }
        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex
            SessionImportPanel {
                objectName: "sessions_tab"
                model: root.model ? root.model.sessions : null
            }
            LogImportPanel {
                objectName: "import_tab"
                model: root.model ? root.model.import_form : null
            }
        }
    }

    Timer {
        id: switch_tab
        interval: 0
        onTriggered: tabs.currentIndex = root.model ? root.model.initial_tab : 0
    }
    onModelChanged: if (model && model.initial_tab !== 0) switch_tab.start()

    Connections {
        target: root.model
        function onImport_failed(title, text) { AlertView.ok_popup(title, text) }
    }
}

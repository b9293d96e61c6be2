// The catalogue's presets of one mapping type (SystemPresetsView): a row per preset, releasing one
// selects it; "Update" refreshes the catalogue from the cloud service in a status popup.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

Item {
    id: root
    // Typed, so it turns null when its view goes (a var would keep a dead object)
    property QtObject presets_view: null
    // Set by the browser: a row's release opens its detail instead of selecting it at once.
    property var on_row: null
    property var _status_popup: null
    readonly property bool mobile: Qt.platform.os === "android" || Qt.platform.os === "ios"

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: Metrics.dp(5)
        anchors.bottomMargin: Metrics.dp(5)
        spacing: Metrics.dp(10)
        ListView {
            id: list
            objectName: "system_presets"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: Metrics.dp(5)
            boundsBehavior: Flickable.StopAtBounds
            leftMargin: root.mobile ? Metrics.dp(10) : Metrics.dp(15)
            rightMargin: leftMargin
            model: root.presets_view ? root.presets_view.presets : []
            ScrollBar.vertical: ScrollBar { width: root.mobile ? Metrics.dp(2) : Metrics.dp(10) }
            delegate: PresetRecycleItem {
                required property var modelData
                objectName: "preset_" + modelData.id
                width: ListView.view.width - ListView.view.leftMargin - ListView.view.rightMargin
                row: ({ name: modelData.name, notes: modelData.notes, preview: modelData.preview,
                        owner: "system", online: false })
                onPreset_selected: {
                    if (root.on_row)
                        root.on_row(modelData.id)
                    else
                        root.presets_view.select(modelData.id)
                }
            }
        }
        TileIconButton {
            objectName: "presets_update"
            Layout.alignment: Qt.AlignRight
            Layout.preferredWidth: Metrics.dp(150)
            Layout.preferredHeight: Metrics.dp(30)
            title: "Update"
            icon: String.fromCodePoint(0xF381)
            enabled: root.presets_view ? root.presets_view.update_enabled : false
            onReleased: if (enabled) root.presets_view.update()
        }
    }

    Component {
        id: statusComponent
        ColumnLayout {
            spacing: Metrics.dp(10)
            ProgressBar {
                Layout.fillWidth: true
                from: 0
                to: 100
                value: root.presets_view ? root.presets_view.progress_value : 0
            }
            Label {
                objectName: "presets_update_msg"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: root.presets_view ? root.presets_view.update_msg : ""
            }
        }
    }

    Connections {
        target: root.presets_view
        ignoreUnknownSignals: true
        function onUpdate_started() {
            root._status_popup = AlertView.dialog_popup("Checking for updates", statusComponent.createObject(null), [],
                                                        { size: [Metrics.dp(400), Metrics.dp(300)] })
        }
        function onUpdate_finished(ok, error_text) {
            if (root._status_popup)
                root._status_popup.dismiss()
            root._status_popup = null
            if (!ok)
                AlertView.ok_popup("Error Updating", error_text)
        }
    }
}

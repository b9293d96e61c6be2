// The action screen ("action_editor"): a back arrow above the editor of the current action's kind.
import QtQuick
import QtQuick.Layouts
import Velquist

Item {
    id: root
    property AlertActionEditorModel model: null

    ColumnLayout {
        anchors.fill: parent
        TouchRippleIconButton {
            objectName: "action_back"
            Layout.preferredWidth: Metrics.dp(48)
            Layout.preferredHeight: Metrics.dp(48)
            icon: "arrow-left"
            onReleased: root.model.close()
        }
        Loader {
            objectName: "action_editor_container"
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: !root.model ? null
                           : root.model.kind === "popup" ? popup_editor
                           : root.model.kind === "color" ? color_editor : null
        }
    }
    Component {
        id: color_editor
        ColorAlertActionEditorView { objectName: "color_editor"; model: root.model }
    }
    Component {
        id: popup_editor
        PopupAlertActionEditorView { objectName: "popup_editor"; model: root.model }
    }
}

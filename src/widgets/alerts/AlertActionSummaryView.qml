// One action of the rule screen: its preview (a tap opens its editor) and a delete button.
import QtQuick
import QtQuick.Layouts
import Velquist

Item {
    id: root
    property var row: ({})
    signal on_edit()
    signal on_delete()

    implicitHeight: Metrics.dp(40)

    RowLayout {
        anchors.fill: parent
        ColorAlertActionPreviewView {
            objectName: "action_preview"
            Layout.fillWidth: true
            Layout.fillHeight: true
            title: root.row.title || ""
            color_rgba: root.row.color || [1, 0, 0, 1]
            MouseArea {
                anchors.fill: parent
                onClicked: root.on_edit()
            }
        }
        TouchRippleIconButton {
            objectName: "delete_action"
            Layout.preferredWidth: Metrics.dp(40)
            Layout.preferredHeight: Metrics.dp(40)
            icon: "delete"
            onReleased: root.on_delete()
        }
    }
}

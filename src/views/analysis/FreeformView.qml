import QtQuick
import QtQuick.Controls
import Velquist

// The freeform layout: the hint "Press (+) to add a new gauge" while the page holds no frame, behind the
// frame container the page keeps in front.
FreeformViewBase {
    id: page
    Row {
        id: note
        objectName: "add_gauge_user_note"
        anchors.centerIn: parent
        height: Metrics.dp(30)
        enabled: page.empty_gauges
        readonly property color note_color: enabled ? ColorScheme.darkPrimaryText : Qt.rgba(0, 0, 0, 0)
        Label {
            width: Metrics.dp(80); height: parent.height
            horizontalAlignment: Text.AlignRight; verticalAlignment: Text.AlignVCenter
            font.pixelSize: Metrics.dp(30)
            color: note.note_color
            text: "Press "
        }
        IconButton {
            objectName: "user_note_icon"
            width: Metrics.dp(40); height: parent.height
            text: "\uf055"
            color: note.note_color
            onClicked: if (note.enabled) page.add_new_gauge()
        }
        Label {
            width: Metrics.dp(260); height: parent.height
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: Metrics.dp(30)
            color: note.note_color
            text: " to add a new gauge"
        }
    }
}

// A plus button with a caption below it: the last row of the rule and action lists while more fit.
import QtQuick
import QtQuick.Controls
import Velquist

Item {
    id: root
    property string title: ""
    signal on_select()

    implicitHeight: Metrics.dp(title === "" ? 60 : 90)

    Column {
        anchors.centerIn: parent
        spacing: Metrics.dp(4)
        TouchRippleIconButton {
            objectName: "add_button"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Metrics.dp(50)
            height: Metrics.dp(50)
            glyph_size: Metrics.dp(40)
            icon: "plus-circle"
            onReleased: root.on_select()
        }
        BaseLabel {
            objectName: "add_caption"
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.title !== ""
            text: root.title
        }
    }
}

import QtQuick
import Velquist

// The flag overlay: a 60 dp border in the flag's colour, the background inside it tinted, the flag's name
// at the top. It takes no touches.
FullCourseFlagIndicatorBase {
    id: root
    enabled: false
    Rectangle {
        objectName: "flag_border"
        anchors.fill: parent
        color: "transparent"
        border.width: Metrics.dp(60)
        border.color: root.border_flash_on ? "transparent" : root.flag_color
    }
    Rectangle {
        objectName: "flag_background"
        anchors.fill: parent
        anchors.margins: Metrics.dp(60)
        color: root.bg_flash_on ? "transparent" : root.bg_flag_color
    }
    FieldLabel {
        objectName: "flag_message"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: Metrics.dp(55)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        weight: "bold"
        font.pixelSize: Math.max(1, height)
        textFormat: Text.PlainText
        text: root.flag_message
        color: root.border_flash_on ? "transparent" : "white"
    }
}

import QtQuick
import QtQuick.Controls
import Velquist

// A heading band in the accent colour with its text centred.
Rectangle {
    property alias text: label.text
    implicitHeight: Metrics.dp(50)
    color: KitTheme.accent_color
    Label {
        id: label
        anchors.centerIn: parent
        font.pixelSize: Metrics.sp(20)
        color: "white"
    }
}

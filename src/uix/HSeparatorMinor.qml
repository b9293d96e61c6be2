import QtQuick
import QtQuick.Controls
import Velquist

// A smaller heading band in the dark accent colour.
Rectangle {
    property alias text: label.text
    implicitHeight: Metrics.dp(30)
    color: KitTheme.accent_dark
    Label {
        id: label
        anchors.centerIn: parent
        font.pixelSize: Metrics.sp(16)
        color: "white"
    }
}

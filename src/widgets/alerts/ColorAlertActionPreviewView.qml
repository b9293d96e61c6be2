// The preview of one alert action: its title beside a square of its colour.
import QtQuick
import QtQuick.Controls
import Velquist

Item {
    id: root
    property string title: ""
    property var color_rgba: [1, 0, 0, 1]

    implicitHeight: Metrics.dp(40)

    Label {
        objectName: "preview_title"
        anchors.left: parent.left
        anchors.right: swatch.left
        anchors.rightMargin: Metrics.dp(8)
        anchors.verticalCenter: parent.verticalCenter
        text: root.title
        font.pixelSize: Metrics.sp(18)
        elide: Text.ElideRight
    }
    Rectangle {
        id: swatch
        objectName: "preview_color"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: Metrics.dp(40)
        height: Metrics.dp(40)
        color: Qt.rgba(root.color_rgba[0], root.color_rgba[1], root.color_rgba[2], root.color_rgba[3])
    }
}

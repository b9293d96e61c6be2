import QtQuick
import Velquist

// A thin horizontal rule across the whole width.
Item {
    width: parent ? parent.width : implicitWidth
    implicitHeight: Metrics.dp(5)
    Rectangle {
        objectName: "line"
        width: parent.width
        height: Metrics.dp(1)
        y: (parent.height - height) / 2
        color: Qt.rgba(0.8, 0.8, 0.8, 0.3)
    }
}

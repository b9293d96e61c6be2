import QtQuick
import Velquist

// A vertical rule, one pixel wide, at the centre of a 10 dp strip.
Item {
    implicitWidth: Metrics.dp(10)
    Rectangle {
        objectName: "line"
        x: Math.floor(parent.width / 2)
        width: 1
        height: parent.height
        color: Qt.rgba(0.8, 0.8, 0.8, 0.3)
    }
}

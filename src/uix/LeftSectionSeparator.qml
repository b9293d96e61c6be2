import QtQuick
import QtQuick.Controls
import Velquist

// A bold heading at the left with a line running from it to near the right edge of its parent.
Label {
    id: root
    property real separator_width: Metrics.dp(2)
    property color separator_color: Qt.rgba(1, 1, 1, 0.5)
    font.bold: true
    width: implicitWidth
    height: implicitHeight

    Rectangle {
        objectName: "line"
        color: root.separator_color
        x: root.width + Metrics.dp(10)
        width: Math.max(0, (root.parent ? root.parent.width : 0) - root.width - Metrics.dp(30))
        height: root.separator_width
        y: Math.floor(root.height / 2 + (root.topPadding - root.bottomPadding) / 2) - root.separator_width / 2
    }
}

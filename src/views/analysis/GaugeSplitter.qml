import QtQuick
import Velquist

// A row and the strip at its lower edge that resizes it (disabled while locked).
GaugeSplitterBase {
    id: splitter
    Rectangle {
        objectName: "drag_strip"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Metrics.dp(1)
        height: splitter.strip_size
        color: splitter.resizing_locked ? "transparent" : Qt.rgba(1, 1, 1, 0.15)
        enabled: !splitter.resizing_locked
        Rectangle {
            anchors.centerIn: parent
            width: Metrics.dp(40); height: Metrics.dp(2)
            color: Qt.rgba(1, 1, 1, 0.5)
            visible: !splitter.resizing_locked
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.SizeVerCursor
            property real last_y: 0
            onPressed: (mouse) => last_y = mapToItem(splitter.parent, mouse.x, mouse.y).y
            onPositionChanged: (mouse) => {
                const y = mapToItem(splitter.parent, mouse.x, mouse.y).y
                splitter.drag_by(y - last_y)
                last_y = y
            }
            onReleased: splitter.drag_released()
        }
    }
}

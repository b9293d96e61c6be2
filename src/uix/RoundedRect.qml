import QtQuick
import Velquist

// A box whose children stand on a smooth rounded rectangle.
BoxLayout {
    id: root
    property color rect_color: Qt.rgba(0.5, 0.5, 0.5, 0.8)
    property real radius: Math.max(0.01, 0.2 * height)
    background: Rectangle {
        color: root.rect_color
        radius: root.radius
        antialiasing: true
    }
}

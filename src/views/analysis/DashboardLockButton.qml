import QtQuick
import Velquist

// The lock button: a filled circle, red while locked and green otherwise, at the button's current alpha,
// with the closed (U+F023) or open (U+F3C1) lock at half its height.
DashboardIconButton {
    id: button
    property bool locked: false
    readonly property color locked_color: "#C0392B"
    readonly property color unlocked_color: "#27AE60"
    readonly property color circle_color: locked ? locked_color : unlocked_color
    readonly property string glyph: locked ? "\uf023" : "\uf3c1"
    text: glyph
    contentItem: Item {
        Rectangle {
            objectName: "lock_circle"
            anchors.fill: parent
            radius: width / 2
            color: Qt.rgba(button.circle_color.r, button.circle_color.g, button.circle_color.b, button.current_alpha)
        }
        Text {
            objectName: "lock_glyph"
            anchors.centerIn: parent
            font.family: "Font Awesome 5 Free"
            font.styleName: "Solid"
            font.pixelSize: Math.max(1, button.height / 2)
            color: Qt.rgba(1, 1, 1, button.current_alpha)
            text: button.glyph
        }
    }
}

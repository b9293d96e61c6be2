import QtQuick
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import Velquist

// A field label that can be pressed, with a rectangular ripple.
FieldLabel {
    id: root
    signal pressed()
    signal released()
    readonly property bool down: button.down

    BetterButtonBehavior {
        id: button
        min_state_time: 0
        onPress: root.pressed()
        onRelease: root.released()
    }
    Ripple {
        anchors.fill: parent
        clipRadius: 0
        pressed: area.pressed
        anchor: area
        active: area.pressed
        color: root.Material.rippleColor
    }
    ButtonArea { id: area; behavior: button }
}

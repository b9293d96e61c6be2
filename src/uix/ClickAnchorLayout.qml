import QtQuick
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import Velquist

// A container whose children are placed by anchors and which can be pressed, with a rectangular ripple.
Item {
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
        z: -1
    }
    ButtonArea { id: area; behavior: button; z: -1 }
}

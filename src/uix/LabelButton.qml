import QtQuick
import QtQuick.Controls
import Velquist

// A Material label that can be pressed.
Label {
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
    ButtonArea { behavior: button }
}

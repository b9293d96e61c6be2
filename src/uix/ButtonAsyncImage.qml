import QtQuick
import Velquist

// An image loaded in the background that can be pressed.
Image {
    id: root
    signal pressed()
    signal released()
    readonly property bool down: button.down
    asynchronous: true
    fillMode: Image.PreserveAspectFit

    BetterButtonBehavior {
        id: button
        min_state_time: 0
        onPress: root.pressed()
        onRelease: root.released()
    }
    ButtonArea { behavior: button }
}

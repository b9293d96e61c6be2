// A clickable colour swatch that fills its area.
import QtQuick
import Velquist

Item {
    id: root
    property var color: [1, 1, 1, 1]
    readonly property bool down: button.down
    signal pressed()
    signal released()

    BetterButtonBehavior {
        id: button
        min_state_time: 0
        onPress: root.pressed()
        onRelease: root.released()
    }
    Rectangle {
        objectName: "block"
        anchors.fill: parent
        color: Qt.rgba(root.color[0], root.color[1], root.color[2], root.color[3])
    }
    ButtonArea { behavior: button }
}

// One preset colour of the colour grid: a rounded square that shrinks while held down. A press makes
// its colour the grid's colour.
import QtQuick
import Velquist

Item {
    id: root
    // RGBA, four numbers from 0 to 1.
    property var color: [1, 1, 1, 1]
    // The grid whose colour a press sets.
    property Item grid: null
    readonly property bool down: button.down
    signal pressed()
    signal released()

    BetterButtonBehavior {
        id: button
        min_state_time: 0
        onPress: {
            if (root.grid) {
                root.grid.color_selected = root.color.slice()
                root.grid.picked()
            }
            root.pressed()
        }
        onRelease: root.released()
    }
    Rectangle {
        objectName: "swatch"
        anchors.centerIn: parent
        width: parent.width
        height: parent.height
        scale: button.down ? 0.75 : 1
        radius: Metrics.dp(8)
        antialiasing: true
        color: Qt.rgba(root.color[0], root.color[1], root.color[2], root.color[3])
    }
    ButtonArea { behavior: button }
}

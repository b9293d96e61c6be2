import QtQuick
import QtQuick.Controls
import Velquist

// The large feature tile of the home page and configuration screens. A wide tile (more than twice as wide
// as high) has its icon at the left and its title centred; otherwise the icon is centred and the title at
// the bottom. The tile lights up under the pointer.
Item {
    id: root
    signal pressed()
    signal released()
    property string icon: ""
    property string title: ""
    property bool disabled: false
    property bool pulsing: false
    property color tile_color: KitTheme.primary_color
    property color highlight_color: KitTheme.primary_light
    property color regular_color: KitTheme.primary_color
    property color disabled_color: KitTheme.primary_dark
    readonly property bool wide: height !== 0 && width / height > 2.0
    readonly property bool down: button.down

    onDisabledChanged: tile_color = disabled_color

    PointerWatcher {
        onMoved: (inside) => {
            if (root.pulsing)
                return
            if (inside) {
                if (!root.disabled)
                    root.tile_color = root.highlight_color
            } else {
                root.tile_color = root.regular_color
            }
        }
    }
    BetterButtonBehavior {
        id: button
        min_state_time: 0
        onPress: root.pressed()
        onRelease: root.released()
    }
    Rectangle {
        objectName: "tile"
        anchors.fill: parent
        radius: 0.25 * root.height
        antialiasing: true
        color: Qt.rgba(root.tile_color.r, root.tile_color.g, root.tile_color.b, 1)
    }
    Item {
        id: area
        width: root.width * 0.75
        height: root.height
        anchors.centerIn: parent
        Text {
            objectName: "icon"
            width: root.height * 0.5
            height: width
            anchors.verticalCenter: parent.verticalCenter
            x: root.wide ? 0 : (parent.width - width) / 2
            text: MdIcons.glyph(root.icon)
            font.family: MdIcons.family
            font.pixelSize: Math.max(1, height)
            color: "white"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
    Label {
        objectName: "title"
        width: root.width
        height: Metrics.dp(50)
        y: root.wide ? (root.height - height) / 2 : root.height - height
        text: root.title
        font.pixelSize: Metrics.dp(20)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    ButtonArea { behavior: button }
}

import QtQuick
import QtQuick.Controls
import Velquist

// A rounded tile with an icon glyph and a wrapped title beside it; it lights up under the pointer. Its
// tile colour is the fade colour, so fading and pulsing animate the tile's alpha.
Item {
    id: root
    signal pressed()
    signal released()
    property real title_font_size: Metrics.sp(20)
    property real icon_size: Metrics.sp(25)
    property alias tile_color: fader.fade_color
    property color icon_color: KitTheme.icon_color
    property color title_color: KitTheme.text_color
    property string icon: ""
    property string title: ""
    property bool pulsing: false
    readonly property bool down: button.down
    property alias faded_alpha: fader.faded_alpha
    property alias bright_alpha: fader.bright_alpha
    function fade() { fader.fade() }
    function brighten() { fader.brighten() }

    tile_color: KitTheme.primary_dark

    onPulsingChanged: {
        tile_color = KitTheme.primary_color
        fader.pulsing = pulsing
    }
    onEnabledChanged: {
        fader.disabled = !enabled
        tile_color = KitTheme.primary_color
    }

    FadeableWidget { id: fader; shown: root.visible }
    Component.onCompleted: fader.disabled = !enabled
    PointerWatcher {
        stop_when_removed: true
        onMoved: (inside) => {
            if (root.pulsing)
                return
            root.tile_color = inside && root.enabled ? KitTheme.primary_light : KitTheme.primary_dark
        }
    }
    BetterButtonBehavior {
        id: button
        min_state_time: 0
        onPress: {
            if (root.enabled && !root.pulsing)
                root.tile_color = KitTheme.primary_color
            root.pressed()
        }
        onRelease: {
            if (!root.pulsing)
                root.tile_color = KitTheme.primary_dark
            root.released()
        }
    }
    RoundedRect {
        anchors.fill: parent
        rect_color: root.tile_color
    }
    Row {
        anchors.fill: parent
        anchors.leftMargin: Metrics.dp(8)
        anchors.rightMargin: Metrics.dp(8)
        spacing: Metrics.dp(8)
        readonly property real inner: width - spacing
        Text {
            objectName: "icon"
            width: parent.inner * 0.25
            height: parent.height
            text: root.icon
            font.family: "Font Awesome 5 Free"
            font.styleName: "Solid"
            font.pixelSize: root.icon_size
            color: root.icon_color
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        Label {
            objectName: "title"
            width: parent.inner * 0.75
            height: parent.height
            text: root.title
            font.pixelSize: root.title_font_size
            color: root.title_color
            horizontalAlignment: Text.AlignLeft
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.WordWrap
        }
    }
    ButtonArea { behavior: button }
}

import QtQuick
import QtQuick.Controls
import Velquist

// A rounded tile with an icon glyph over its title; a low, wide tile puts the title beside the glyph,
// where it keeps a readable size.
Item {
    id: root
    signal pressed()
    signal released()
    property real title_font_size: Math.min(30, Metrics.sp(30))
    property color tile_color: Qt.rgba(0.5, 0.5, 0.5, 0.8)
    property color icon_color: Qt.rgba(1, 1, 1, 0.8)
    property color title_color: Qt.rgba(1, 1, 1, 0.8)
    property string icon: ""
    property string title: ""
    readonly property bool down: button.down
    property alias pulsing: fader.pulsing
    property alias fade_color: fader.fade_color
    function fade() { fader.fade() }
    function brighten() { fader.brighten() }

    FadeableWidget { id: fader; disabled: !root.enabled; shown: root.visible }
    BetterButtonBehavior {
        id: button
        min_state_time: 0
        onPress: root.pressed()
        onRelease: root.released()
    }
    RoundedRect {
        anchors.fill: parent
        rect_color: root.tile_color
    }
    // A tile much wider than high: the glyph on the left, the title beside it at the tile's height.
    readonly property bool wide: width >= height * 2.5
    Item {
        anchors.fill: parent
        Text {
            id: glyph
            objectName: "icon"
            width: root.wide ? root.height * 1.2 : parent.width
            height: root.wide ? root.height : root.height * 0.7
            text: root.icon
            font.family: "Font Awesome 5 Free"
            font.styleName: "Solid"
            font.pixelSize: Math.max(1, height * 0.7)
            color: root.icon_color
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        Label {
            objectName: "title"
            x: root.wide ? glyph.width : 0
            y: root.wide ? 0 : glyph.height
            width: root.wide ? parent.width - glyph.width - Metrics.dp(6) : parent.width
            height: root.wide ? root.height : root.height * 0.3
            text: root.title
            font.pixelSize: root.wide ? Math.min(root.title_font_size, root.height * 0.55) : root.title_font_size
            // The title's share of the tile is fixed: the font shrinks to fit it.
            fontSizeMode: Text.Fit
            minimumPixelSize: 1
            color: root.title_color
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
    }
    ButtonArea { behavior: button }
}

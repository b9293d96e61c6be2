import QtQuick
import QtQuick.Controls
import Velquist

// A rounded tile with an icon glyph over its title.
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
    Column {
        anchors.fill: parent
        Text {
            objectName: "icon"
            width: parent.width
            height: root.height * 0.7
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
            width: parent.width
            height: root.height * 0.3
            text: root.title
            font.pixelSize: root.title_font_size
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

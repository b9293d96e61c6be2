import QtQuick
import QtQuick.Controls
import Velquist

// A glyph of the icon font on a transparent button, at the button's height. It can fade to a shadow,
// brighten and pulse: `color` is the fade colour itself, so fading animates the glyph's alpha.
AbstractButton {
    id: root
    property alias color: fader.fade_color
    property alias pulsing: fader.pulsing
    property alias faded_alpha: fader.faded_alpha
    property alias bright_alpha: fader.bright_alpha
    readonly property alias current_alpha: fader.current_alpha
    function fade() { fader.fade() }
    function brighten() { fader.brighten() }

    color: Qt.rgba(1, 1, 1, 0.8)
    padding: 0
    // Its own size, not its glyph's: the glyph is sized from the button's height.
    implicitWidth: Metrics.dp(40)
    implicitHeight: Metrics.dp(40)
    background: null
    contentItem: Text {
        text: root.text
        font.family: "Font Awesome 5 Free"
        font.styleName: "Solid"
        font.pixelSize: Math.max(1, root.height)
        color: root.enabled ? root.color : Qt.rgba(root.color.r, root.color.g, root.color.b, 0.2)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    FadeableWidget { id: fader; disabled: !root.enabled; shown: root.visible }
}

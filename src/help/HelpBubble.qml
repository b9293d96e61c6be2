// The first-use help bubble: title, text and a "GOT IT" button on the theme's primary colour,
// centred on the view it explains. GOT IT records the acknowledgement and closes the bubble. It goes
// with the view it explains (its tab or screen).
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

CenteredBubble {
    id: bubble
    objectName: "helpBubble_" + help_key

    property string help_key: ""
    property string title_text: ""
    property string help_text: ""
    // Laid out for a low place (a bar), set when the bubble is made.
    property bool compact: false

    background_color: ColorScheme.primary
    radius: Metrics.dp(15)
    // Taps on the tip stop there, and it fades out before it goes, still taking them: a tap meant for
    // GOT IT as the tip times out never lands on what lies beneath.
    takes_taps: true
    leave_time: 0.4

    function on_ok() {
        HelpInfo.acknowledge(help_key)
        leave()
    }
    // Grows the bubble from its given height to what shows the whole text, at most max_height (the rest
    // of a longer text scrolls). Called before the bubble is placed.
    function fit_text(max_height) {
        const arrow = (_side === "top" || _side === "bottom") ? arrow_size : 0
        height = Math.max(height, Math.min(content_panel.needed_height + arrow, max_height))
    }

    HelpInfoContent {
        id: content_panel
        anchors.fill: parent
        title_text: bubble.title_text
        help_text: bubble.help_text
        compact: bubble.compact
        radius: bubble.radius
        onOk: bubble.on_ok()
    }
}

// An icon of the icon font over an optional label, centred and wrapped; `text` set directly (a
// percentage) replaces both until the icon or the label changes again.
import QtQuick
import QtQuick.Controls
import Velquist

Label {
    id: root
    property string icon: ""
    property string icon_label: ""
    property real icon_size: Metrics.dp(20)
    property color icon_label_color: "white"
    property string direct_text: ""

    function _markup() {
        if (direct_text !== "")
            return direct_text
        let html = ""
        if (icon !== "")
            html += "<span style=\"font-family:'" + MdIcons.family + "'; font-size:" + Math.round(icon_size) + "px; color:"
                    + color + "\">" + MdIcons.glyph(icon) + "</span>"
        if (icon_label !== "")
            html += "<br/><span style=\"font-size:" + Math.round(font.pixelSize) + "px; color:" + icon_label_color + "\">"
                    + Markup.escape(icon_label) + "</span>"
        return html
    }

    textFormat: direct_text !== "" ? Text.PlainText : Text.RichText
    text: _markup()
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    wrapMode: Text.Wrap
    lineHeight: icon_label !== "" ? 1.2 : 1
}

// A one-line dropdown row with an icon from the Material icon font (`icon` is the icon's name).
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

ItemDelegate {
    id: row
    property string icon_name: ""
    property color text_color: "white"
    // A name of the shipped icon map; one or two characters are taken as the glyph itself.
    function glyph(name) {
        if (!name)
            return ""
        if (name.length <= 2)
            return name
        return MdIcons.glyph(name)
    }

    leftPadding: Metrics.dp(16)
    contentItem: Row {
        id: content
        spacing: Metrics.dp(16)
        Text {
            id: icon_glyph
            anchors.verticalCenter: parent.verticalCenter
            width: Metrics.dp(24)
            font.family: MdIcons.family
            font.pixelSize: Metrics.dp(24)
            color: row.enabled ? "white" : "#808080"
            text: row.glyph(row.icon_name)
        }
        // The menu's width is fixed: a long text shrinks to fit, and is cut short only past that.
        FitLabel {
            objectName: "row_text"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(0, row.availableWidth - icon_glyph.width - content.spacing)
            font: row.font
            color: row.enabled ? row.text_color : "#808080"
            text: row.text
        }
    }
}

// A one-line dropdown row with an icon from the Material icon font (`icon` is the icon's name).
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

ItemDelegate {
    id: row
    property string icon_name: ""
    property color text_color: "white"
    // Code points of the Material Design Icons font for the names the views use.
    readonly property var _codes: ({
        "download": 0xF01DA, "upload": 0xF0552, "monitor-share": 0xF1483, "playlist-edit": 0xF0900,
        "square-edit-outline": 0xF0C2E, "trash-can-outline": 0xF0A7A, "arrow-up": 0xF005D,
        "arrow-down": 0xF0045, "format-vertical-align-top": 0xF0622, "format-vertical-align-bottom": 0xF0621,
        "content-save": 0xF0193, "content-copy": 0xF018F, "folder-open": 0xF0770, "plus": 0xF0415,
        "close": 0xF0156, "check": 0xF012C, "flag": 0xF023B, "cog": 0xF0493, "camera": 0xF0100, "video": 0xF0567,
        "aspect-ratio": 0xF0A24, "share-variant": 0xF0497, "cloud-upload": 0xF0167, "cloud-download": 0xF0162
    })
    function glyph(name) {
        if (!name)
            return ""
        if (name.length <= 2)
            return name
        const c = _codes[name]
        return c ? String.fromCodePoint(c) : ""
    }

    leftPadding: Metrics.dp(16)
    contentItem: Row {
        spacing: Metrics.dp(16)
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: Metrics.dp(24)
            font.family: "Material Design Icons"
            font.pixelSize: Metrics.dp(24)
            color: row.enabled ? "white" : "#808080"
            text: row.glyph(row.icon_name)
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            font: row.font
            color: row.enabled ? row.text_color : "#808080"
            text: row.text
            elide: Text.ElideRight
        }
    }
}

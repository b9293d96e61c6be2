import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

// An overwrite-mode field for a signed time "MM:SS.sss" whose separators stay in place, with a message
// line under it: the helper text while focused, the error text while in error.
TextField {
    id: root
    readonly property string default_time_format: "00:00.000"
    readonly property string time_format_regex: "^-?[0-5]?[0-9]:[0-5]?[0-9].[0-9]?[0-9]?[0-9]$"
    property string helper_text: ""
    property string error_text: ""
    property bool error: false
    readonly property string message: error ? error_text : (activeFocus ? helper_text : "")

    text: default_time_format
    selectByMouse: true
    Material.accent: error ? Material.color(Material.Red) : KitTheme.accent_color

    TextInsertionFilter {
        id: filter
        target: root
        kind: TextInsertionFilter.Time
    }
    Label {
        objectName: "message"
        y: root.height
        width: root.width
        text: root.message
        color: root.error ? Material.color(Material.Red) : Qt.rgba(1, 1, 1, 0.6)
        font.pixelSize: Metrics.sp(12)
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
    }
}

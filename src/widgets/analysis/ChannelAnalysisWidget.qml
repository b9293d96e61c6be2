import QtQuick
import QtQuick.Controls
import Velquist

// The configurable gauge cell: the gauge (placed by the cell below everything, clear of the controls over
// it), the gear panel at the top centre (at the right end, as high as the cell allows, in a cell too low
// to hold it above the gauge) and the gauge's option buttons at the top left, right of the host's
// controls there.
ChannelAnalysisWidgetBase {
    id: cell
    readonly property real gear_size: Metrics.dp(50)
    readonly property bool low: height < 3 * gear_size
    Label {
        objectName: "unknown_type_label"
        visible: cell.unknown_gauge_type !== ""
        anchors.centerIn: parent
        text: "Unknown gauge type: " + cell.unknown_gauge_type
        textFormat: Text.PlainText
        color: Qt.rgba(1, 1, 1, 0.6)
    }
    // A gauge added without a channel says what it lacks, over a ground of its own, instead of showing
    // an empty box.
    Rectangle {
        id: hint
        objectName: "no_channel_hint"
        visible: cell.needs_channel
        anchors.centerIn: parent
        // Sized by measures of the text that never look at the hint's own size (the shown label, elided
        // to fit a low cell, would feed its height back into the hint's).
        width: Math.min(parent.width - Metrics.dp(10), Math.ceil(hint_metrics.advanceWidth) + Metrics.dp(20))
        height: Math.min(parent.height - Metrics.dp(10), hint_lines.implicitHeight + Metrics.dp(12))
        radius: Metrics.dp(6)
        color: Qt.rgba(0.2, 0.2, 0.2, 0.9)
        TextMetrics { id: hint_metrics; font: hint_text.font; text: hint_text.text }
        Text {
            id: hint_lines
            visible: false
            width: Math.max(0, hint.width - Metrics.dp(12))
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            font: hint_text.font
            text: hint_text.text
        }
        Label {
            id: hint_text
            anchors.fill: parent
            anchors.margins: Metrics.dp(6)
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
            elide: Text.ElideRight
            textFormat: Text.PlainText
            text: cell.locked ? "No channel chosen" : "No channel chosen: tap the gear and choose EDIT"
        }
    }
    Row {
        objectName: "options_bar"
        x: cell.options_x
        y: Metrics.dp(5)
        height: Metrics.dp(25)
        spacing: Metrics.dp(5)
    }
    GaugeButtonsPanel {
        id: gear
        objectName: "gear_panel"
        width: cell.low ? Math.min(cell.gear_size, cell.height) : cell.gear_size
        height: width
        x: cell.low ? cell.width - width : (cell.width - width) / 2
        y: cell.low ? (cell.height - height) / 2 : 0
        shown: cell.gear_visible
        onOptions: if (cell.gear_released()) menu.open_menu()
    }
    // Every touch-down shows the gear panel first, then goes on to the gauge.
    TapHandler {
        onPressedChanged: if (pressed) cell.touched()
    }
    // The gear menu: EDIT and DELETE, and z-order items in a freeform frame.
    FixedMDDropdownMenu {
        id: menu
        objectName: "gear_menu"
        caller: gear
        width_mult: 3.6
        border_margin: Metrics.dp(10)
        readonly property var icons: ({
            "EDIT": "square-edit-outline", "DELETE": "trash-can-outline", "RAISE": "arrow-up",
            "LOWER": "arrow-down", "RAISE TO TOP": "format-vertical-align-top",
            "LOWER TO BOTTOM": "format-vertical-align-bottom"
        })
        function open_menu() {
            items = cell.menu_items().map(function (label) {
                return {
                    viewclass: "IconListItem", text: label, icon: menu.icons[label], height: Metrics.dp(50),
                    on_release: function () { menu.dismiss(); cell.menu_action(label) }
                }
            })
            open()
        }
    }
}

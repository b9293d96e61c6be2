import QtQuick
import QtQuick.Controls
import Velquist

// The configurable gauge cell: the gauge (placed by the cell below everything), the gear panel at the
// top centre and the gauge's option buttons at the top left.
ChannelAnalysisWidgetBase {
    id: cell
    Label {
        objectName: "unknown_type_label"
        visible: cell.unknown_gauge_type !== ""
        anchors.centerIn: parent
        text: "Unknown gauge type: " + cell.unknown_gauge_type
        textFormat: Text.PlainText
        color: Qt.rgba(1, 1, 1, 0.6)
    }
    Row {
        objectName: "options_bar"
        x: Metrics.dp(5)
        y: Metrics.dp(5)
        height: Metrics.dp(25)
        spacing: Metrics.dp(5)
    }
    GaugeButtonsPanel {
        id: gear
        objectName: "gear_panel"
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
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

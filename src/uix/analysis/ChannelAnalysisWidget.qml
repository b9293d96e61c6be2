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
    Menu {
        id: menu
        objectName: "gear_menu"
        y: gear.y + gear.height
        x: gear.x
        width: Metrics.dp(50) * 3.6
        function open_menu() {
            while (count > 0) removeItem(itemAt(0))
            for (const label of cell.menu_items()) {
                const item = entry.createObject(menu, { text: label })
                addItem(item)
            }
            open()
        }
        Component {
            id: entry
            MenuItem {
                height: Metrics.dp(50)
                leftPadding: Metrics.dp(20)
                rightPadding: Metrics.dp(20)
                onTriggered: { menu.close(); cell.menu_action(text) }
            }
        }
    }
}

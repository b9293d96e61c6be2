// "Units Conversion" of the mapping dialog (CANUnitsConversionMappingTab); a catalogue that did not load
// shows its error here.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquist

ColumnLayout {
    id: page
    property CANUnitsConversionMappingTab tab: null
    spacing: Metrics.dp(10)

    RowLayout {
        spacing: Metrics.dp(10)
        Label { text: "Units Conversion" }
        BetterSpinner {
            objectName: "units_conversion"
            Layout.fillWidth: true
            Layout.preferredHeight: Metrics.dp(50)
            font.pixelSize: Math.max(1, 0.4 * height)
            model: page.tab ? page.tab.filter_labels : []
            currentIndex: page.tab ? page.tab.filter_labels.indexOf(page.tab.filter_label) : -1
            displayText: page.tab ? page.tab.filter_label : ""
            onActivated: (index) => page.tab.set_filter_index(index)
        }
    }
    Label {
        objectName: "units_error"
        Layout.fillWidth: true
        visible: text.length > 0
        text: page.tab ? page.tab.error : ""
        color: "#F44336"
        wrapMode: Text.Wrap
    }
    Item { Layout.fillHeight: true }
}

// "Raw Value Mapping" of the mapping dialog (CANValueMappingTab): offset, length, bit mode, type, endian.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquist

ColumnLayout {
    id: page
    property CANValueMappingTab tab: null
    spacing: Metrics.dp(10)

    RowLayout {
        spacing: Metrics.dp(10)
        Label { text: "Offset" }
        BetterSpinner {
            objectName: "offset"
            Layout.preferredWidth: Metrics.dp(60)
            Layout.preferredHeight: Metrics.dp(50)
            font.pixelSize: Math.max(1, 0.4 * Layout.preferredHeight)
            model: page.tab ? page.tab.offset_labels : []
            currentIndex: page.tab ? page.tab.offset_labels.indexOf(page.tab.offset_label) : -1
            onActivated: (index) => page.tab.set_offset_label(page.tab.offset_labels[index])
        }
        Label { text: "Length" }
        BetterSpinner {
            objectName: "length"
            Layout.preferredWidth: Metrics.dp(60)
            Layout.preferredHeight: Metrics.dp(50)
            font.pixelSize: Math.max(1, 0.4 * Layout.preferredHeight)
            model: page.tab ? page.tab.length_labels : []
            currentIndex: page.tab ? page.tab.length_labels.indexOf(page.tab.length_label) : -1
            onActivated: (index) => page.tab.set_length_label(page.tab.length_labels[index])
        }
        CheckBox {
            objectName: "bit_mode"
            text: "Bit Mode"
            checked: page.tab ? page.tab.bit_mode : false
            onToggled: page.tab.set_bit_mode(checked)
        }
    }
    RowLayout {
        spacing: Metrics.dp(10)
        Label { text: "Source Type" }
        BetterSpinner {
            objectName: "source_type"
            Layout.fillWidth: true
            Layout.preferredHeight: Metrics.dp(50)
            font.pixelSize: Math.max(1, 0.4 * Layout.preferredHeight)
            model: page.tab ? page.tab.type_labels : []
            currentIndex: page.tab ? page.tab.type_labels.indexOf(page.tab.type_label) : -1
            onActivated: (index) => page.tab.set_type_label(page.tab.type_labels[index])
        }
        Label { text: "Endian" }
        BetterSpinner {
            objectName: "endian"
            // Wide enough for "Little" beside the drop-down arrow.
            implicitContentWidthPolicy: ComboBox.WidestText
            Layout.preferredWidth: Math.max(Metrics.dp(70), implicitWidth)
            Layout.preferredHeight: Metrics.dp(50)
            font.pixelSize: Math.max(1, 0.4 * Layout.preferredHeight)
            model: page.tab ? page.tab.endian_labels : []
            currentIndex: page.tab ? page.tab.endian_labels.indexOf(page.tab.endian_label) : -1
            onActivated: (index) => page.tab.set_endian_label(page.tab.endian_labels[index])
        }
    }
    Item { Layout.fillHeight: true }
}

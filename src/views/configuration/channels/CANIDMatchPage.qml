// "CAN ID Match" of the mapping dialog (CANIDMappingTab): CAN id and mask, sub id and bus.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquist

GridLayout {
    id: page
    property CANIDMappingTab tab: null
    columns: 4
    columnSpacing: Metrics.dp(10)
    rowSpacing: Metrics.dp(10)

    Label { text: "CAN ID" }
    IntegerValueField {
        objectName: "can_id"
        field_name: "CAN ID"
        max_digits: 18
        Layout.fillWidth: true
        Layout.preferredHeight: Metrics.dp(50)
        font.pixelSize: Math.max(1, 0.5 * Layout.preferredHeight)
        text: page.tab ? page.tab.can_id_text : ""
        onTextEdited: page.tab.set_can_id_text(text)
    }
    Label { text: "Sub ID" }
    BetterSpinner {
        objectName: "sub_id"
        Layout.fillWidth: true
        Layout.preferredHeight: Metrics.dp(50)
        font.pixelSize: Math.max(1, 0.4 * Layout.preferredHeight)
        model: page.tab ? page.tab.sub_id_labels : []
        currentIndex: page.tab ? page.tab.sub_id_labels.indexOf(page.tab.sub_id_label) : -1
        onActivated: (index) => page.tab.set_sub_id_label(page.tab.sub_id_labels[index])
    }
    Label { text: "Mask" }
    IntegerValueField {
        objectName: "mask"
        field_name: "Mask"
        max_digits: 18
        Layout.fillWidth: true
        Layout.preferredHeight: Metrics.dp(50)
        font.pixelSize: Math.max(1, 0.5 * Layout.preferredHeight)
        text: page.tab ? page.tab.mask_text : ""
        onTextEdited: page.tab.set_mask_text(text)
    }
    Label { text: "CAN Bus" }
    BetterSpinner {
        objectName: "bus"
        Layout.fillWidth: true
        Layout.preferredHeight: Metrics.dp(50)
        font.pixelSize: Math.max(1, 0.4 * Layout.preferredHeight)
        model: page.tab ? page.tab.bus_labels : []
        currentIndex: page.tab ? page.tab.bus_labels.indexOf(page.tab.bus_label) : -1
        onActivated: (index) => page.tab.set_bus_label(page.tab.bus_labels[index])
    }
}

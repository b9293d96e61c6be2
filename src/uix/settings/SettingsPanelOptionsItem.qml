// A choice row over the item's options.
import QtQuick
import QtQuick.Controls
import Velquist

SettingsPanelRow {
    id: row
    FitComboBox {
        objectName: "settings_options"
        anchors.fill: parent
        model: row.item.options || []
        currentIndex: (row.item.options || []).indexOf(row.value)
        displayText: row.value
        onActivated: function (index) { row.panel.set_value(row.row, row.item.options[index]) }
    }
}

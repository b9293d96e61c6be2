// "spin_editor": a whole number between the item's min_value and max_value, edited in "Select".
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquist

SettingsPanelRow {
    id: row
    property var _dialog: null

    function open_editor() {
        const b = GaugeSettingItems.spin_bounds(row.item)
        const content = editorComponent.createObject(null, {})
        content.field.min_value = b.min
        content.field.max_value = b.max
        content.field.value = GaugeSettingItems.spin_start(row.value)
        _dialog = AlertView.editor_popup("Select", content, function (ok) {
            if (ok)
                row.panel.set_value(row.row, GaugeSettingItems.spin_text(content.field.value))
            if (row._dialog)
                row._dialog.dismiss()
            row._dialog = null
        })
        return _dialog
    }

    SettingItemLabel {
        anchors.fill: parent
        text: row.value
        onReleased: row.open_editor()
    }

    Component {
        id: editorComponent
        RowLayout {
            property alias field: valueField
            Label { text: "Value" }
            SpinValueField { id: valueField; objectName: "value_field"; step_value: 1; input_filter: "int" }
        }
    }
}

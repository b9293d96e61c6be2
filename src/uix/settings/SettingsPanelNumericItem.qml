// A number row: the number is stored when the field is confirmed; a text that is no number is put back.
import QtQuick
import Velquist

SettingsPanelRow {
    id: row
    FloatValueField {
        id: field
        objectName: "settings_number"
        anchors.fill: parent
        text: row.value
        onText_validate: {
            if (field.text === row.value)
                return
            // Put back through the field, which keeps its binding to the row's value (an assignment would
            // drop it, and a later value of the row would not be shown).
            if (!row.panel.set_value(row.row, field.text))
                field.insertion_filter.put_text(row.value)
        }
    }
}

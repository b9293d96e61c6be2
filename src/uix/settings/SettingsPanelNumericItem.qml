// A number row: the number is stored when the field is confirmed. A text the row cannot store (no number,
// or none) stays in the field, which says why and is drawn as refused; the stored value stays as it was,
// and the field still shows a later value of the row.
import QtQuick
import QtQuick.Controls.Material
import Velquist

SettingsPanelRow {
    id: row
    FloatValueField {
        id: field
        objectName: "settings_number"
        // The text was left holding nothing the row can store; cleared by the next change of the text.
        property bool unreadable: false
        anchors.fill: parent
        // The stored number as a field shows it on this desktop ("1,125" where "1.125" is a thousand).
        text: FieldRules.field_text(row.value)
        color: unreadable ? ColorScheme.errorBackground : (enabled ? Material.foreground : Material.hintTextColor)
        onTextChanged: unreadable = false
        onText_validate: {
            if (field.text === FieldRules.field_text(row.value) || row.panel.set_value(row.row, field.text))
                return
            // Kept: the user's to mend, never put back to the stored number without a word.
            field.insertion_filter.settle()
            const why = field.insertion_filter.refusal
            field.insertion_filter.tell(why !== "" ? why : "enter a number")
            unreadable = true
        }
    }
}

import QtQuick
import QtQuick.Controls.Material
import Velquist

// A short number field kept within [min_value, max_value]: an empty field (or one holding a lone sign or
// mark) takes the minimum, a number out of range is clamped, and incorrect_value_adjusted() tells once per
// focus loss that it was. A text that can be no number ("1,00.5" after a deletion) stays as it is, the field
// says why and draws it as refused (`unreadable`), and `value` keeps its last valid value: the text is the
// user's to mend, never replaced by some other number. `value` is the number of record. What the field writes
// keeps the owner's binding of its text and reaches the owner as an edit.
ValueField {
    id: root
    property real min_value: 0
    property real max_value: 0
    property int max_text_length: 3
    // The toolkit's filter: "int", "float" or none.
    property string input_filter: ""
    property real value: 0
    // The text was left holding no number it can be; cleared by the next change of the text.
    property bool unreadable: false
    property bool _adjusted: false
    signal incorrect_value_adjusted()

    filter_kind: TextInsertionFilter.Bounded
    color: unreadable ? ColorScheme.errorBackground : (enabled ? Material.foreground : Material.hintTextColor)

    function validate() {
        // A number is written as the program writes it; a text that cannot be one says why.
        insertion_filter.settle()
        const r = FieldRules.validate_bounded(text, min_value, max_value, input_filter, value)
        if (r.refused) {
            unreadable = true
            return
        }
        if (r.adjusted)
            _adjusted = true
        insertion_filter.put_text(r.text)
        value = r.value
    }
    onText_validate: validate()
    onTextChanged: unreadable = false
    onFocus_gained: _adjusted = false
    onFocus_lost: {
        if (_adjusted) {
            _adjusted = false
            incorrect_value_adjusted()
        }
    }
}

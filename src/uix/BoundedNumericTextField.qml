import QtQuick
import Velquist

// A short number field kept within [min_value, max_value]: an empty field takes the minimum, a number
// out of range is clamped, and incorrect_value_adjusted() tells once per focus loss that it was.
// `value` is the number of record; it keeps its last valid value while the text cannot give one. What the
// field writes keeps the owner's binding of its text and reaches the owner as an edit.
ValueField {
    id: root
    property real min_value: 0
    property real max_value: 0
    property int max_text_length: 3
    // The toolkit's filter: "int", "float" or none.
    property string input_filter: ""
    property real value: 0
    property bool _adjusted: false
    signal incorrect_value_adjusted()

    filter_kind: TextInsertionFilter.Bounded

    function validate() {
        // A text that cannot be a number says why before the field takes its minimum or last value.
        insertion_filter.settle()
        const r = FieldRules.validate_bounded(text, min_value, max_value, input_filter, value)
        if (r.adjusted)
            _adjusted = true
        insertion_filter.put_text(r.text)
        value = r.value
    }
    onText_validate: validate()
    onFocus_gained: _adjusted = false
    onFocus_lost: {
        if (_adjusted) {
            _adjusted = false
            incorrect_value_adjusted()
        }
    }
}

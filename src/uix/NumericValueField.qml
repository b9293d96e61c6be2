import QtQuick
import Velquist

// A number field that clamps what the user typed into [min_value, max_value] when validated; a bound
// without a value does not limit. A number is then written as the program writes it ("1.000,5" becomes
// "1000.5"); text that cannot be a number is left alone and says why. What the field writes keeps the
// owner's binding of its text and reaches the owner as an edit (TextInsertionFilter.put_text).
ValueField {
    id: root
    property var min_value: undefined
    property var max_value: undefined
    // Whether decimals are read (the float field); whole numbers otherwise.
    property bool decimal: false
    function validate_minmax() {
        const t = FieldRules.validate_minmax(text, min_value, max_value, decimal)
        if (t !== undefined)
            insertion_filter.put_text(t)
        else
            insertion_filter.settle()
    }
    onText_validate: validate_minmax()
}

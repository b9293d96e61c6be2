// The limit of characters of a plain TextField or TextArea, as every value field has it: what would take
// the field past `max_length` characters, typed or pasted, is refused whole and said under the field
// (FieldRefusal), never cut. `FieldLimit { field: f; max_length: 100 }` takes the place of the toolkit's
// maximumLength, which cuts a longer paste without a word (and text the program sets, too).
import QtQuick
import Velquist

Item {
    id: root
    property Item field: null
    property int max_length: -1
    readonly property TextInsertionFilter filter: limit
    visible: false

    TextInsertionFilter {
        id: limit
        target: root.field
        max_length: root.max_length
    }
    FieldRefusal {
        field: root.field
        filter: limit
    }
}

import QtQuick
import Velquist

// A text field of at most max_len characters: what would take it past is refused whole and said.
ValueField {
    property int max_len: 100
    filter_kind: TextInsertionFilter.Text
}

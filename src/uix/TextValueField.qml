import QtQuick
import Velquist

// A text field that takes no more once it holds max_len characters.
ValueField {
    property int max_len: 100
    filter_kind: TextInsertionFilter.Text
}

import QtQuick
import Velquist

// A text field that takes no more once it holds max_len characters.
ValueField {
    property alias max_len: insertion_filter.max_len
    filter_kind: TextInsertionFilter.Text
}

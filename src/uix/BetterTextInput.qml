import QtQuick
import Velquist

// A text field that refuses an insertion that would take it past max_chars, and strips every match of
// `regex` from what is typed or pasted ("\\D" for a numeric PIN, "\\W" for a name).
ValueField {
    property alias max_chars: insertion_filter.max_chars
    property alias regex: insertion_filter.regex
    filter_kind: TextInsertionFilter.Better
}

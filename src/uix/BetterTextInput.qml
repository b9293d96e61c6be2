import QtQuick
import Velquist

// A text field that refuses an insertion that would take it past max_chars (and says so), and strips every
// match of `regex` from what is typed or pasted ("\\D" for a numeric PIN, "\\W" for a name).
ValueField {
    property int max_chars: 200000
    property string regex: ""
    filter_kind: TextInsertionFilter.Better
}

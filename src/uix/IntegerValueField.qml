import QtQuick
import Velquist

// A whole-number field: digits, and a minus only in front; at most `max_digits` of them (an int holds 9;
// a field whose number a long long holds says 18), read by the one whole-number rule (fields::read_whole).
NumericValueField {
    property int max_digits: 9
    filter_kind: TextInsertionFilter.Integer
    inputMethodHints: Qt.ImhFormattedNumbersOnly
}

import QtQuick
import Velquist

// A whole-number field: digits, and a minus only in front.
NumericValueField {
    filter_kind: TextInsertionFilter.Integer
    inputMethodHints: Qt.ImhFormattedNumbersOnly
}

import QtQuick
import Velquist

// A decimal-number field: digits, one point, and a minus only in front.
NumericValueField {
    filter_kind: TextInsertionFilter.Float
    decimal: true
    inputMethodHints: Qt.ImhFormattedNumbersOnly
}

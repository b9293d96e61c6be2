import QtQuick
import Velquist

// A decimal-number field: digits, one decimal mark ("." or ","; see util/field_filters.h), and a minus
// only in front.
NumericValueField {
    filter_kind: TextInsertionFilter.Float
    decimal: true
    inputMethodHints: Qt.ImhFormattedNumbersOnly
}

import QtQuick

// Help text under a field, in grey.
FieldLabel {
    color: Qt.rgba(0.5, 0.5, 0.5, 1.0)
}

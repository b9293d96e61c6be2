// A text row: the text is stored when the field is confirmed (Enter, Tab or leaving it).
import QtQuick
import Velquist

SettingsPanelRow {
    id: row
    ValueField {
        id: field
        objectName: "settings_text"
        anchors.fill: parent
        text: row.value
        onText_validate: if (field.text !== row.value) row.panel.set_value(row.row, field.text)
    }
}

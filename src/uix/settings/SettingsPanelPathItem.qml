// A folder row: the folder's path, stored when the field is confirmed.
import QtQuick
import Velquist

SettingsPanelRow {
    id: row
    control_width: Math.max(width * 0.5, Metrics.dp(200))
    ValueField {
        id: field
        objectName: "settings_path"
        anchors.fill: parent
        text: row.value
        onText_validate: if (field.text !== row.value) row.panel.set_value(row.row, field.text)
    }
}

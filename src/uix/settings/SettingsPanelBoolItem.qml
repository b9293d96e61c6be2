// A switch row: on stores the item's second value, off its first.
import QtQuick
import Velquist

SettingsPanelRow {
    id: row
    BetterSwitch {
        objectName: "settings_switch"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        readonly property bool stored_on: row.item.values !== undefined && row.value === row.item.values[1]
        checked: stored_on
        onToggled: {
            row.panel.set_value(row.row, checked)
            checked = Qt.binding(function () { return stored_on })
        }
    }
}

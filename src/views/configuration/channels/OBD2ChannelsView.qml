// The "OBDII" tab (OBD2ChannelsView): the switch, the PID channel list with delete, the notice over an
// empty list, the warning when more channels are listed than the logger takes, and the add button.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

ColumnLayout {
    id: tab
    property OBD2ChannelsView model: null
    spacing: 0
    onVisibleChanged: if (visible && model) model.on_shown()

    SettingsView {
        Layout.fillWidth: true
        label_text: "OBDII channels"
        help_text: "Enables mapping of OBDII data"
        SettingsSwitch {
            objectName: "obd2_enabled"
            checked: tab.model ? tab.model.enabled : false
            onToggled: tab.model.set_enabled(checked)
        }
    }
    Label {
        objectName: "obd2_catalogue_error"
        Layout.fillWidth: true
        visible: tab.model !== null && tab.model.catalogue_error !== ""
        color: "#FF5252"
        wrapMode: Text.WordWrap
        text: tab.model ? tab.model.catalogue_error : ""
    }
    Label {
        objectName: "obd2_limit_warning"
        Layout.fillWidth: true
        visible: tab.model !== null && tab.model.limit_warning !== ""
        color: "#FFB300"
        wrapMode: Text.WordWrap
        text: tab.model ? tab.model.limit_warning : ""
    }
    RowLayout {
        Layout.fillWidth: true
        Label { Layout.preferredWidth: tab.width / 2; text: "Channel"; font.bold: true }
        Label { Layout.preferredWidth: tab.width / 2; text: "Rate"; font.bold: true }
    }
    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true
        ListView {
            id: list
            objectName: "obd2_channels"
            anchors.fill: parent
            clip: true
            model: tab.model ? tab.model.rows : []
            delegate: Item {
                id: row
                required property var modelData
                required property int index
                width: list.width
                height: Metrics.dp(70)
                opacity: row.modelData.beyond_limit ? 0.5 : 1.0
                TouchRippleIconButton {
                    objectName: "delete_" + row.index
                    anchors.top: parent.top
                    anchors.right: parent.right
                    width: Metrics.dp(32); height: Metrics.dp(32)
                    icon: "trash-can-outline"
                    color: Material.primary
                    onReleased: tab.model.delete_channel(row.index)
                }
                Row {
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: Metrics.dp(8)
                    Label { width: list.width / 2; elide: Text.ElideRight; text: row.modelData.name }
                    Label { width: list.width / 2; text: row.modelData.rate }
                }
            }
        }
        Label {
            anchors.centerIn: parent
            visible: tab.model !== null && tab.model.show_notice
            text: "Press (+) to add an OBDII channel"
        }
    }
    TouchRippleIconButton {
        objectName: "add_obd2_channel"
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredHeight: Metrics.sp(40)
        Layout.preferredWidth: Metrics.sp(40)
        icon: "plus-circle"
        glyph_size: Metrics.sp(30)
        // Adding needs the mapping dialog; it opens once that dialog is part of the screen.
        enabled: false
    }
}

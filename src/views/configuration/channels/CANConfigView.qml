// The "CAN Bus" tab (CANConfigView): the interface switch, then one row per bus with its baud rate and,
// where the logger can switch it, its termination.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

ColumnLayout {
    id: tab
    property CANConfigView model: null
    spacing: 0

    SettingsView {
        Layout.fillWidth: true
        label_text: "CAN bus"
        help_text: "CAN interface for OBDII and custom CAN channels"
        SettingsSwitch {
            objectName: "can_enabled"
            checked: tab.model ? tab.model.enabled : false
            onToggled: tab.model.set_enabled(checked)
        }
    }
    HLineSeparator { Layout.fillWidth: true }
    RowLayout {
        Layout.fillWidth: true
        Layout.preferredHeight: Metrics.dp(60)
        Repeater {
            model: ["Channel", "Baud Rate", "Termination"]
            Label {
                required property string modelData
                required property int index
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                horizontalAlignment: Text.AlignHCenter
                font.bold: true
                text: index < 2 || (tab.model && tab.model.has_termination) ? modelData : ""
            }
        }
    }
    ScrollView {
        Layout.fillWidth: true
        Layout.fillHeight: true
        contentWidth: availableWidth
        ColumnLayout {
            width: parent.width
            spacing: Metrics.dp(10)
            Item { Layout.preferredHeight: Metrics.dp(10) }
            Repeater {
                model: tab.model ? tab.model.rows : []
                delegate: RowLayout {
                    id: bus
                    required property var modelData
                    Layout.fillWidth: true
                    Layout.preferredHeight: Metrics.dp(50)
                    Label {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        horizontalAlignment: Text.AlignHCenter
                        text: bus.modelData.bus_label
                    }
                    BoundMappedSpinner {
                        objectName: "baud_" + bus.modelData.channel_id
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        mapping: bus.modelData.baud
                        onPicked: function (text) { bus.modelData.select_baud(text) }
                    }
                    Item {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.fillHeight: true
                        BetterSwitch {
                            objectName: "term_" + bus.modelData.channel_id
                            anchors.centerIn: parent
                            visible: tab.model.has_termination
                            checked: bus.modelData.termination
                            onToggled: bus.modelData.set_termination(checked)
                        }
                    }
                }
            }
            Item { Layout.preferredHeight: Metrics.dp(10) }
        }
    }
}

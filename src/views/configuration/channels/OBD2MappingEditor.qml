// The OBD-II mapping dialog's content (OBD2ChannelConfigView): the CAN mapping dialog with the "OBDII PID"
// tab (PID, mode, passive mode, 29-bit mode) second; the name picker offers the PID catalogue's names.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquist

CANMappingEditor {
    id: content
    objectName: "obd2_mapping"
    property OBD2ChannelConfigView obd2: null
    readonly property PIDConfigTab pid: obd2 ? obd2.pid_tab : null
    model: obd2 ? obd2.channel_tab : null
    extraTitle: "OBDII PID"
    extraPage: Component {
        RowLayout {
            ColumnLayout {
                Layout.preferredWidth: 55
                Layout.fillWidth: true
                Label { text: "PID"; font.bold: true }
                IntegerValueField {
                    objectName: "pid"
                    field_name: "PID"
                    Layout.fillWidth: true
                    text: content.pid ? content.pid.pid_text : ""
                    onTextEdited: content.pid.set_pid_text(text)
                }
                Label { text: "Mode"; font.bold: true }
                BetterSpinner {
                    objectName: "mode"
                    Layout.fillWidth: true
                    model: content.pid ? content.pid.mode_labels : []
                    currentIndex: content.pid ? content.pid.mode_labels.indexOf(content.pid.mode_label) : -1
                    onActivated: (index) => content.pid.set_mode_label(content.pid.mode_labels[index])
                }
            }
            ColumnLayout {
                Layout.preferredWidth: 45
                Layout.fillWidth: true
                CheckBox {
                    objectName: "passive"
                    text: "Passive Mode"
                    checked: content.pid ? content.pid.passive : false
                    onToggled: content.pid.set_passive(checked)
                }
                CheckBox {
                    objectName: "bit29"
                    text: "29 bit mode"
                    checked: content.pid ? content.pid.bit29 : false
                    onToggled: content.pid.set_29_bit(checked)
                }
            }
        }
    }
}

// The OBD-II mapping dialog's content (OBD2ChannelConfigView): the channel's name, restricted to the PID
// catalogue, and rate, then the "OBDII PID" tab's PID, mode, passive mode and 29-bit mode.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquist

ColumnLayout {
    id: content
    objectName: "obd2_mapping"
    property OBD2ChannelConfigView model: null
    readonly property PIDConfigTab pid: model ? model.pid_tab : null
    spacing: Metrics.dp(5)

    BaseChannelEditorView {
        Layout.fillWidth: true
        model: content.model ? content.model.channel_tab : null
    }
    Label { text: "OBDII PID"; font.bold: true }
    RowLayout {
        Layout.fillWidth: true
        ColumnLayout {
            Layout.preferredWidth: 55
            Layout.fillWidth: true
            IntegerValueField {
                objectName: "pid"
                Layout.fillWidth: true
                text: content.pid ? content.pid.pid_text : ""
                onTextEdited: content.pid.set_pid_text(text)
            }
            Label { text: "Mode"; font.bold: true }
            ComboBox {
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

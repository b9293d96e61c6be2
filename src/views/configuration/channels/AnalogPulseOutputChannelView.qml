// The editor of one pulse/analog output (AnalogPulseOutputChannel): name, rate and modes left, the
// start-up values right.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquist

RowLayout {
    id: editor
    property AnalogPulseOutputChannel model: null
    spacing: Metrics.dp(10)

    ChannelSelectors {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredWidth: 1
        model: editor.model
        OptionRow {
            Layout.fillWidth: true
            label_text: "Output Mode"
            spinner_name: "output_mode"
            mapping: editor.model ? editor.model.output_mode : null
            onPicked: function (text) { editor.model.select_output_mode(text) }
        }
        OptionRow {
            Layout.fillWidth: true
            label_text: "Logging Mode"
            spinner_name: "logging_mode"
            mapping: editor.model ? editor.model.logging_mode : null
            onPicked: function (text) { editor.model.select_logging_mode(text) }
        }
    }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredWidth: 1
        spacing: Metrics.dp(5)
        Label { Layout.fillWidth: true; text: "Startup Options"; font.bold: true; horizontalAlignment: Text.AlignHCenter }
        FieldRow {
            Layout.fillWidth: true
            label_text: "Duty Cycle (0-100%)"
            field_name: "duty_cycle"
            value_text: editor.model ? editor.model.duty_cycle_text : ""
            onEdited: function (text) { editor.model.set_duty_cycle_text(text) }
        }
        FieldRow {
            Layout.fillWidth: true
            label_text: "Period (0-2000)"
            field_name: "period"
            value_text: editor.model ? editor.model.period_text : ""
            onEdited: function (text) { editor.model.set_period_text(text) }
        }
        Item { Layout.fillHeight: true }
    }
}

// The editor of one pulse input (PulseChannel): name and rate left, its options right.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquist

RowLayout {
    id: editor
    property PulseChannel model: null
    spacing: Metrics.dp(10)

    ChannelSelectors {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredWidth: 1
        model: editor.model
    }
    ColumnLayout {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredWidth: 1
        spacing: Metrics.dp(5)
        Label { Layout.fillWidth: true; text: "Options"; font.bold: true; horizontalAlignment: Text.AlignHCenter }
        OptionRow {
            Layout.fillWidth: true
            label_text: "Channel Mode"
            spinner_name: "mode"
            mapping: editor.model ? editor.model.mode : null
            onPicked: function (text) { editor.model.select_mode(text) }
        }
        OptionRow {
            Layout.fillWidth: true
            label_text: "Timer Speed"
            spinner_name: "speed"
            mapping: editor.model ? editor.model.speed : null
            onPicked: function (text) { editor.model.select_speed(text) }
        }
        OptionRow {
            Layout.fillWidth: true
            label_text: "Pulse per Revolution"
            spinner_name: "ppr"
            mapping: editor.model ? editor.model.ppr : null
            onPicked: function (text) { editor.model.select_ppr(text) }
        }
        Item { Layout.fillHeight: true }
    }
}

// The editor of one digital input/output (GPIOChannel): name and rate left, its mode right.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquist

RowLayout {
    id: editor
    property GPIOChannel model: null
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
            label_text: "Mode"
            spinner_name: "mode"
            mapping: editor.model ? editor.model.mode : null
            onPicked: function (text) { editor.model.select_mode(text) }
        }
        Item { Layout.fillHeight: true }
    }
}

// The editor of one analog input (AnalogChannel): name, rate, scaling mode and smoothing in the first
// column; the volts-to-scaled plot and the panel of the scaling mode in the second. Side by side when
// wider than 500 dp, else stacked.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

GridLayout {
    id: editor
    property AnalogChannel model: null
    // The channel's name and a blank, in front of its fields' names ("Oil Press factor").
    readonly property string channel: model && model.chan_id.spinner.text !== "" ? model.chan_id.spinner.text + " " : ""
    onModelChanged: if (model) model.presets.source_widget = editor
    columns: width > Metrics.dp(500) ? 2 : 1
    columnSpacing: Metrics.dp(10)
    rowSpacing: Metrics.dp(5)

    ColumnLayout {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredWidth: 1
        spacing: Metrics.dp(5)
        ChannelNameSelectorView {
            Layout.fillWidth: true
            Layout.preferredHeight: Metrics.dp(40)
            model: editor.model ? editor.model.chan_id : null
        }
        SampleRateSelectorView {
            Layout.fillWidth: true
            Layout.preferredHeight: Metrics.dp(40)
            model: editor.model ? editor.model.sr : null
        }
        Label { text: "Mode"; font.bold: true }
        RowLayout {
            Layout.fillWidth: true
            Repeater {
                model: ["Raw (0-5v)", "Linear", "Mapped"]
                delegate: CheckBox {
                    required property string modelData
                    required property int index
                    objectName: "mode_" + index
                    text: modelData
                    checked: editor.model !== null && editor.model.scaling_mode === index
                    // Only a tick changes the mode; the others untick through the binding.
                    onToggled: {
                        if (checked)
                            editor.model.select_mode(index)
                        else
                            checked = true
                    }
                }
            }
        }
        Label { text: "Smoothing"; font.bold: true }
        RowLayout {
            Layout.fillWidth: true
            Label { text: "Less" }
            Slider {
                objectName: "smoothing"
                Layout.fillWidth: true
                from: 0
                to: 1000000
                stepSize: 1
                value: editor.model ? editor.model.smoothing_position : 0
                onMoved: editor.model.set_smoothing_position(Math.round(value))
            }
            Label { text: "More" }
        }
        Label {
            objectName: "smoothing_label"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: editor.model ? editor.model.smoothing_label : ""
        }
        RowLayout {
            Layout.fillWidth: true
            PresetsButtonView {
                objectName: "analog_presets"
                Layout.preferredWidth: Metrics.dp(120)
                model: editor.model ? editor.model.presets : null
            }
        }
        Item { Layout.fillHeight: true }
    }

    ColumnLayout {
        id: right
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.preferredWidth: 1
        spacing: Metrics.dp(5)

        Graph {
            id: graph
            objectName: "analog_plot"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: 60
            padding: 5
            xmin: 0; xmax: 5
            ymin: editor.model ? editor.model.plot_ymin : 0
            ymax: editor.model ? editor.model.plot_ymax : 1
            xlabel: "Volts"; ylabel: "Scaled"
            x_ticks_major: 1; x_ticks_minor: 1
            x_grid: true; y_grid: true
            x_grid_label: true; y_grid_label: true
            LinePlot {
                id: curve
                color: "#00FF00"
                line_width: 1.25
                points: editor.model ? editor.model.plot_points : []
                ymin: graph.ymin
                ymax: graph.ymax
            }
            Component.onCompleted: add_plot(curve)
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: 40
            Item { anchors.fill: parent; visible: editor.model !== null && editor.model.screen === "blank" }
            ColumnLayout {
                objectName: "linear_panel"
                anchors.fill: parent
                visible: editor.model !== null && editor.model.screen === "linear"
                Label { text: "Linear Formula"; font.bold: true }
                RowLayout {
                    Layout.fillWidth: true
                    Label { text: "Raw \u00D7" }
                    FloatValueField {
                        objectName: "factor"
                        field_name: editor.channel + "factor"
                        Layout.fillWidth: true
                        text: editor.model ? editor.model.factor_text : ""
                        onTextEdited: editor.model.set_factor_text(text)
                    }
                    Label { text: "+" }
                    FloatValueField {
                        objectName: "offset"
                        field_name: editor.channel + "offset"
                        Layout.fillWidth: true
                        text: editor.model ? editor.model.offset_text : ""
                        onTextEdited: editor.model.set_offset_text(text)
                    }
                }
            }
            AnalogScalingMapView {
                objectName: "map_panel"
                anchors.fill: parent
                visible: editor.model !== null && editor.model.screen === "map"
                model: editor.model ? editor.model.map_editor : null
                channel: editor.channel
            }
        }
    }
}

// The "Automatic Control" tab (AutoControlConfigModel): the shared trigger lines and the SD-logging and
// camera panels.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquist

ColumnLayout {
    id: tab
    objectName: "auto_control_tab"
    property AutoControlConfigModel model: null
    spacing: Metrics.dp(10)

    component TriggerLine: RowLayout {
        id: line
        property string title: ""
        property MappedSpinnerModel comparison: null
        property string threshold: ""
        property string delay: ""
        signal comparisonPicked(string text)
        signal thresholdEdited(string text)
        signal delayEdited(string text)
        Layout.fillWidth: true
        Layout.preferredHeight: Metrics.dp(30)
        spacing: Metrics.dp(5)
        Label {
            Layout.fillWidth: true
            text: line.title
            horizontalAlignment: Text.AlignRight
            verticalAlignment: Text.AlignVCenter
        }
        BoundMappedSpinner {
            objectName: "comparison"
            // "Greater Than" whole at the font's own size: its implicit width holds the longest choice.
            Layout.preferredWidth: Math.max(Metrics.dp(100), implicitWidth)
            mapping: line.comparison
            onPicked: function (text) { line.comparisonPicked(text) }
        }
        FloatValueField {
            objectName: "threshold"
            field_name: line.title.split(" ")[0] + " threshold"
            Layout.preferredWidth: Metrics.dp(65)
            text: line.threshold
            onTextEdited: line.thresholdEdited(text)
        }
        Label {
            Layout.preferredWidth: Metrics.dp(50)
            text: "after"
            horizontalAlignment: Text.AlignHCenter
        }
        IntegerValueField {
            objectName: "delay"
            field_name: line.title.split(" ")[0] + " delay"
            Layout.preferredWidth: Metrics.dp(50)
            text: line.delay
            onTextEdited: line.delayEdited(text)
        }
        Label {
            Layout.preferredWidth: Metrics.dp(45)
            text: "sec."
            horizontalAlignment: Text.AlignHCenter
        }
    }


    RowLayout {
        Layout.fillWidth: true
        Layout.preferredHeight: Metrics.dp(30)
        Item { Layout.fillWidth: true }
        ChannelNameSelectorView {
            Layout.preferredWidth: Metrics.dp(300)
            Layout.fillHeight: true
            model: tab.model ? tab.model.chan_id : null
        }
    }
    TriggerLine {
        objectName: "start_trigger"
        title: "Start Trigger"
        comparison: tab.model ? tab.model.start_gt : null
        threshold: tab.model ? tab.model.start_threshold : ""
        delay: tab.model ? tab.model.start_time : ""
        onComparisonPicked: function (text) { tab.model.pick_start_gt(text) }
        onThresholdEdited: function (text) { tab.model.start_threshold = text }
        onDelayEdited: function (text) { tab.model.start_time = text }
    }
    TriggerLine {
        objectName: "stop_trigger"
        title: "Stop Trigger"
        comparison: tab.model ? tab.model.stop_gt : null
        threshold: tab.model ? tab.model.stop_threshold : ""
        delay: tab.model ? tab.model.stop_time : ""
        onComparisonPicked: function (text) { tab.model.pick_stop_gt(text) }
        onThresholdEdited: function (text) { tab.model.stop_threshold = text }
        onDelayEdited: function (text) { tab.model.stop_time = text }
    }
    ScrollContainer {
        Layout.fillWidth: true
        Layout.fillHeight: true
        contentHeight: panels.implicitHeight + Metrics.dp(40)
        Column {
            id: panels
            y: Metrics.dp(20)
            width: parent.width
            spacing: Metrics.dp(10)
            SettingsView {
                visible: tab.model !== null && tab.model.sd_logging_view !== null
                width: parent.width
                height: visible ? Metrics.dp(100) : 0
                label_text: "Logging"
                help_text: "Enable SD and/or App logging triggers"
                BetterSwitch {
                    objectName: "sd_logging_switch"
                    checked: tab.model && tab.model.sd_logging_view ? tab.model.sd_logging_view.enabled : false
                    onToggled: tab.model.sd_logging_view.enabled = checked
                }
            }
            Column {
                visible: tab.model !== null && tab.model.camera_view !== null
                width: parent.width
                height: visible ? Metrics.dp(200) : 0
                spacing: Metrics.dp(15)
                SettingsView {
                    width: parent.width
                    label_text: "Camera Control"
                    help_text: "Enable Camera Control (Experimental)"
                    BetterSwitch {
                        objectName: "camera_switch"
                        checked: tab.model && tab.model.camera_view ? tab.model.camera_view.enabled : false
                        onToggled: tab.model.camera_view.enabled = checked
                    }
                }
                SettingsView {
                    width: parent.width
                    label_text: "Camera Type"
                    help_text: "Ensure WiFi is connected to the camera's access point"
                    BoundMappedSpinner {
                        objectName: "camera_type"
                        mapping: tab.model && tab.model.camera_view ? tab.model.camera_view.make_model : null
                        onPicked: function (text) { tab.model.camera_view.pick_make_model(text) }
                    }
                }
            }
        }
    }
}

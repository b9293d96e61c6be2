// The "Accel/Gyro" tab (ImuChannelsView): the common rate and CALIBRATE, the common smoothing, and one
// row per axis.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

ColumnLayout {
    id: tab
    property ImuChannelsView model: null
    spacing: 0

    Item { Layout.preferredHeight: Metrics.dp(10) }
    RowLayout {
        Layout.fillWidth: true
        Layout.preferredHeight: Metrics.dp(40)
        spacing: Metrics.dp(10)
        SampleRateSelectorView {
            Layout.preferredWidth: tab.width * 0.4
            Layout.fillHeight: true
            model: tab.model ? tab.model.sr : null
        }
        Item { Layout.fillWidth: true }
        Button {
            objectName: "calibrate"
            Layout.preferredWidth: Metrics.dp(120)
            text: "CALIBRATE"
            contentItem: Row {
                spacing: Metrics.dp(5)
                Label { font.family: MdIcons.family; text: MdIcons.glyph("adjust"); anchors.verticalCenter: parent.verticalCenter }
                Label { text: "CALIBRATE"; anchors.verticalCenter: parent.verticalCenter }
            }
            onClicked: tab.model.calibrate()
        }
        Item { Layout.preferredWidth: Metrics.dp(10) }
    }
    // The rows at their own height, off the tab's edges: what does not fit scrolls with the whole tab.
    ColumnLayout {
        Layout.fillWidth: true
        Layout.leftMargin: Metrics.dp(10)
        Layout.rightMargin: Metrics.dp(10)
        spacing: Metrics.dp(10)
        Label { Layout.topMargin: Metrics.dp(5); text: "Smoothing"; font.bold: true }
        RowLayout {
            Layout.fillWidth: true
            Label { text: "Less" }
            Slider {
                objectName: "smoothing"
                Layout.fillWidth: true
                from: 0
                to: 1000000
                stepSize: 1
                value: tab.model ? tab.model.smoothing_position : 0
                onMoved: tab.model.set_smoothing_position(Math.round(value))
            }
            Label { text: "More" }
        }
        // The smoothing chosen, right under its slider.
        Label {
            objectName: "smoothing_label"
            Layout.fillWidth: true
            Layout.topMargin: -Metrics.dp(10)
            horizontalAlignment: Text.AlignHCenter
            text: tab.model ? tab.model.smoothing_label : ""
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.preferredWidth: Metrics.dp(60) }
            Label { Layout.preferredWidth: Metrics.dp(60); text: "Axis"; font.bold: true }
            Label { Layout.fillWidth: true; Layout.preferredWidth: 1; text: "Orientation"; font.bold: true }
            Label { Layout.fillWidth: true; Layout.preferredWidth: 1; text: "Mapping"; font.bold: true }
            Label { Layout.fillWidth: true; Layout.preferredWidth: 1; text: "Zero Level"; font.bold: true }
        }
        Repeater {
            model: tab.model ? tab.model.rows : []
            delegate: RowLayout {
                id: axis
                required property var modelData
                required property int index
                Layout.fillWidth: true
                // 40 dp, or what its controls need when that is more.
                Layout.preferredHeight: Math.max(Metrics.dp(40), implicitHeight)
                Switch {
                    objectName: "enable_" + axis.index
                    Layout.preferredWidth: Metrics.dp(60)
                    checked: axis.modelData.enabled
                    onToggled: axis.modelData.set_enabled(checked)
                }
                Label { Layout.preferredWidth: Metrics.dp(60); text: axis.modelData.axis_label }
                BoundMappedSpinner {
                    objectName: "orientation_" + axis.index
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    enabled: axis.modelData.enabled
                    mapping: axis.modelData.orientation
                    onPicked: function (text) { axis.modelData.select_orientation(text) }
                }
                BoundMappedSpinner {
                    objectName: "mapping_" + axis.index
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    enabled: axis.modelData.enabled
                    mapping: axis.modelData.mapping
                    onPicked: function (text) { axis.modelData.select_mapping(text) }
                }
                IntegerValueField {
                    objectName: "zero_" + axis.index
                    field_name: axis.modelData.axis_label + " zero"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    enabled: axis.modelData.enabled
                    text: axis.modelData.zero_text
                    onTextEdited: axis.modelData.set_zero_text(text)
                }
            }
        }
    }
    Item { Layout.fillHeight: true }
}

// The whole channel editor of the "Customize Channel" dialog: name, units, precision, minimum and
// maximum of one channel configuration, changed in place as the user types (ChannelEditorModel).
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

ScrollView {
    id: view
    readonly property ChannelEditorModel editor: editorModel
    readonly property bool one_column: width < Metrics.dp(350)

    ChannelEditorModel { id: editorModel }

    clip: true
    contentWidth: availableWidth
    contentHeight: grid.implicitHeight + 2 * Metrics.dp(10)
    ScrollBar.vertical.width: Metrics.dp(10)

    component EditorLabel: Label {
        Layout.preferredWidth: view.one_column ? -1 : view.availableWidth * 0.4
        Layout.fillWidth: view.one_column
        horizontalAlignment: view.one_column ? Text.AlignHCenter : Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
    }
    // The light line drawn 10 dp under a field (every field but the last has one).
    component UnderLine: Rectangle {
        anchors.top: parent.bottom
        anchors.topMargin: Metrics.dp(10)
        x: Metrics.dp(10)
        width: parent.width - 2 * Metrics.dp(10)
        height: Metrics.dp(1)
        color: Qt.rgba(0.8, 0.8, 0.8, 0.3)
    }
    GridLayout {
        id: grid
        width: view.availableWidth - 2 * Metrics.dp(10)
        x: Metrics.dp(10)
        y: Metrics.dp(10)
        columns: view.one_column ? 1 : 2
        rowSpacing: view.one_column ? Metrics.dp(10) : Metrics.dp(20)
        columnSpacing: rowSpacing

        EditorLabel { text: "Name" }
        ChannelNameField {
            objectName: "channelName"
            Layout.fillWidth: true
            Layout.preferredHeight: Metrics.dp(35)
            topPadding: Metrics.dp(4)
            bottomPadding: Metrics.dp(4)
            enabled: editorModel.name_enabled
            text: editorModel.name
            onName_edited: function (name) { editorModel.set_name(name) }
            UnderLine {}
        }
        EditorLabel { text: "Units" }
        TextValueField {
            id: units
            objectName: "channelUnits"
            Layout.fillWidth: true
            Layout.preferredHeight: Metrics.dp(35)
            topPadding: Metrics.dp(4)
            bottomPadding: Metrics.dp(4)
            max_len: 7
            text: editorModel.units
            onTextEdited: {
                const stripped = editorModel.set_units(units.text)
                if (stripped !== units.text)
                    units.text = stripped
            }
            UnderLine {}
        }
        EditorLabel { text: "Precision" }
        StepField {
            objectName: "channelPrecision"
            field_name: "Precision"
            Layout.fillWidth: true
            Layout.preferredHeight: Metrics.dp(50)
            whole: true
            min_value: 0
            max_value: 7
            value: editorModel.precision
            onEdited: function (v) { editorModel.set_precision(Math.max(0, Math.min(7, v))) }
            UnderLine {}
        }
        EditorLabel { text: "Min Value" }
        StepField {
            objectName: "channelMin"
            field_name: "Min Value"
            Layout.fillWidth: true
            Layout.preferredHeight: Metrics.dp(50)
            value: editorModel.min_value
            step: editorModel.step_value
            precision: editorModel.precision
            onEdited: function (v) { editorModel.set_min(v) }
            UnderLine {}
        }
        EditorLabel { text: "Max Value" }
        StepField {
            objectName: "channelMax"
            field_name: "Max Value"
            Layout.fillWidth: true
            Layout.preferredHeight: Metrics.dp(50)
            value: editorModel.max_value
            step: editorModel.step_value
            precision: editorModel.precision
            onEdited: function (v) { editorModel.set_max(v) }
        }
    }
}

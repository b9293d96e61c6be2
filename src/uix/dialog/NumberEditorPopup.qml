// Content of the number editor dialog: a message over a numeric field. Out-of-range values turn the
// field's background to the error colour and the message into the valid range.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

Item {
    id: root

    property alias msg: model.msg
    property alias input_filter: model.input_filter
    property alias value: model.value
    property alias min_value: model.min_value
    property alias max_value: model.max_value
    property alias precision: model.precision
    readonly property alias valid: model.valid
    readonly property alias text_field: value_textinput

    NumberEditorModel { id: model }

    NumberKeystrokeValidator {
        id: keystrokes
        int_only: model.input_filter === "int"
        precision: model.precision
    }

    Component.onCompleted: {
        value_textinput.text = model.value_text()
        value_textinput.validator = keystrokes
        model.update_from_text(value_textinput.text)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Metrics.dp(10)
        spacing: Metrics.dp(10)

        Label {
            id: msg_label
            objectName: "msg"
            Layout.fillWidth: true
            Layout.fillHeight: true
            text: Markup.rich(model.message)
            textFormat: Text.RichText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: Metrics.dp(16)
        }
        TextField {
            id: value_textinput
            objectName: "value_textinput"
            Layout.fillWidth: true
            Layout.preferredHeight: Metrics.dp(40)
            maximumLength: 12
            color: "black"
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            background: Rectangle {
                objectName: "valueBackground"
                color: model.valid ? ColorScheme.normalBackground : ColorScheme.errorBackground
                radius: Metrics.dp(2)
            }
            onTextChanged: model.update_from_text(text)
        }
    }
}

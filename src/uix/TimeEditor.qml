import QtQuick
import QtQuick.Layouts
import Velquist

// Edits a signed time offset in minutes (decimal_time) as "MM:SS.sss", with one-second minus and plus
// buttons. decimal_time is the value of record; the text follows it and feeds back what the user types.
RowLayout {
    id: root
    property alias decimal_time: editor.decimal_time
    readonly property alias formated_time: editor.formated_time
    readonly property alias field: field
    readonly property string time_format_regex: "^-?\\d{1,2}:\\d{1,2}\\.\\d{1,3}$"

    spacing: Metrics.dp(8)
    implicitHeight: Math.max(minus.implicitHeight, field.implicitHeight + Metrics.dp(16), plus.implicitHeight)

    TimeEditorController { id: editor }

    TouchRippleIconButton {
        id: minus
        objectName: "minus"
        icon: "minus-circle"
        Layout.alignment: Qt.AlignVCenter
        onReleased: editor.step(-1)
    }
    FormatedTimeTextField {
        id: field
        objectName: "time_field"
        Layout.alignment: Qt.AlignVCenter
        Layout.fillWidth: true
        text: editor.formated_time
        helper_text: editor.helper_text
        error_text: editor.error_text
        error: editor.error
        horizontalAlignment: TextInput.AlignHCenter
        font.pixelSize: Metrics.dp(18)
        font.family: "Roboto"
        onTextChanged: editor.field_text_changed(text)
    }
    TouchRippleIconButton {
        id: plus
        objectName: "plus"
        icon: "plus-circle"
        Layout.alignment: Qt.AlignVCenter
        onReleased: editor.step(1)
    }
}

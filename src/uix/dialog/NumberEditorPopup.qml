// Content of the number editor dialog: a message over a numeric field, a field like every other form
// field of the program. Out-of-range values turn the field to the error colour and the message into the
// valid range. The field has the keyboard when the dialog opens, and Enter answers as OK does.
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
    // The dialog gives this item the keyboard when it opens and answers its default button on submitted().
    readonly property Item focus_item: value_textinput
    signal submitted()

    NumberEditorModel { id: model }

    Component.onCompleted: {
        value_textinput.text = model.value_text()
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
        ValueField {
            id: value_textinput
            objectName: "value_textinput"
            Layout.fillWidth: true
            Layout.preferredHeight: Metrics.dp(40)
            topPadding: 0
            bottomPadding: Metrics.dp(4)
            verticalAlignment: TextInput.AlignVCenter
            // At most 12 characters typed or pasted: what would take the text past them is refused whole,
            // saying so, never cut into another number; the value the editor opens with is shown whole.
            max_length: 12
            // Typed and pasted text read alike, as every number field of the program reads it.
            filter_kind: model.input_filter === "int" ? TextInsertionFilter.Integer : TextInsertionFilter.Float
            property int max_decimals: model.precision
            // Empty text counts as 0, judged against the bounds as any number is.
            property bool empty_is_value: true
            focus: true
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            Material.accent: model.valid ? KitTheme.accent_color : ColorScheme.errorBackground
            color: model.valid ? Material.foreground : ColorScheme.errorBackground
            onTextChanged: model.update_from_text(text)
            // Enter answers even while the text is not yet a number (a lone "-"): OK would too.
            Keys.onReturnPressed: root.submitted()
            Keys.onEnterPressed: root.submitted()
        }
    }
}

// Content of the text input dialog: one text field, which has the keyboard when the dialog opens (Enter
// answers as SAVE does); with the filter type "alphanumeric" typed text keeps only letters, digits,
// underscores, points and minus signs.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

Item {
    id: root

    property string text: ""
    property string input_filter_type: "alphanumeric"
    readonly property alias text_field: field
    // The dialog gives this item the keyboard when it opens and answers its default button on submitted().
    readonly property Item focus_item: field
    signal submitted()
    implicitHeight: Metrics.dp(120)

    TextInputFilter {
        id: filter
        filter_type: root.input_filter_type
    }

    Component.onCompleted: {
        field.text = root.text
        filter.set_current_text(field.text)
        field.validator = filter
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: Metrics.dp(12)
        TextField {
            id: field
            objectName: "textInputField"
            Layout.fillWidth: true
            placeholderText: ""
            focus: true
            onTextChanged: root.text = text
            Keys.onReturnPressed: root.submitted()
            Keys.onEnterPressed: root.submitted()
        }
        Item { Layout.fillHeight: true }
    }
}

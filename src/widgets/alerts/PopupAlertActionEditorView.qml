// The popup action's editor: message (at most 16 characters, stored trimmed), shape and colour, on the
// left 0.6 of its width.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquist

Item {
    id: root
    property AlertActionEditorModel model: null
    property var picker_dialog: null

    function open_picker() {
        const picker = picker_component.createObject(root, { color_selected: root.model.color.slice() })
        let dialog = null
        dialog = AlertView.editor_popup("Select Color", picker, function (ok) {
            if (ok)
                root.model.set_color(picker.color_selected.slice())
            if (dialog)
                dialog.dismiss()
            root.picker_dialog = null
        })
        picker_dialog = dialog
        return dialog
    }

    function fill() {
        if (!model)
            return
        if (!message_field.activeFocus)
            message_field.text = model.message
        shape_choice.currentIndex = Math.max(0, model.shape_index)
    }
    onModelChanged: fill()
    Connections {
        target: root.model
        function onAction_changed() { root.fill() }
    }

    Component {
        id: picker_component
        ColorPickerView {}
    }

    ColumnLayout {
        width: parent.width * 0.6
        height: parent.height
        spacing: Metrics.dp(10)
        Item { Layout.fillHeight: true }
        RowLayout {
            Layout.preferredHeight: Metrics.dp(40)
            BaseLabel { Layout.preferredWidth: Metrics.dp(90); text: "Message" }
            TextField {
                id: message_field
                objectName: "message_field"
                Layout.fillWidth: true
                // Typing or pasting past 16 characters is refused and said; the message is stored trimmed at
                // every change, while the field keeps a blank being typed between words until editing ends.
                FieldLimit { field: message_field; max_length: root.model ? root.model.max_message_chars : -1 }
                onTextEdited: root.model.set_message(text)
                onEditingFinished: text = root.model.message
            }
        }
        RowLayout {
            Layout.preferredHeight: Metrics.dp(40)
            BaseLabel { Layout.preferredWidth: Metrics.dp(90); text: "Shape" }
            BetterSpinner {
                id: shape_choice
                objectName: "shape_choice"
                Layout.fillWidth: true
                Layout.preferredHeight: Metrics.dp(40)
                model: root.model ? root.model.shape_choices : []
                onActivated: (index) => root.model.set_shape(index)
            }
        }
        RowLayout {
            Layout.preferredHeight: Metrics.dp(40)
            BaseLabel { Layout.preferredWidth: Metrics.dp(90); text: "Color" }
            ColorBlock {
                objectName: "color_block"
                Layout.preferredWidth: Metrics.dp(40)
                Layout.preferredHeight: Metrics.dp(40)
                color: root.model ? root.model.color : [1, 0, 0, 1]
                onReleased: root.open_picker()
            }
        }
        Item { Layout.fillHeight: true }
    }
}

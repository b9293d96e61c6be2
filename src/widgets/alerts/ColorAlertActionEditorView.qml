// The colour action's editor: "Gauge Color" beside a block of the action's colour; the block opens
// the "Select Color" picker, whose OK gives the action a copy of the chosen colour.
import QtQuick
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

    Component {
        id: picker_component
        ColorPickerView {}
    }

    GridLayout {
        anchors.fill: parent
        columns: 2
        BaseLabel {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            text: "Gauge Color"
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            ColorBlock {
                objectName: "color_block"
                anchors.centerIn: parent
                width: parent.width / 2
                height: parent.height / 2
                color: root.model ? root.model.color : [1, 0, 0, 1]
                onReleased: root.open_picker()
            }
        }
    }
}

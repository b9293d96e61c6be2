// The manage view (PresetManageView): the user's own presets; a row opens the "Edit" form with CANCEL,
// DELETE (asked once more) and SAVE. An image chosen in the form is the preview of that edit only.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

Item {
    id: root
    property PresetManageView model: null
    property var _form_dialog: null
    property var _question: null

    CloudPresetsListView {
        objectName: "manage_list"
        anchors.fill: parent
        anchors.margins: Metrics.dp(10)
        model: root.model
        scroll_paging: true
        onRow_selected: (i) => root.open_form(i)
    }

    Component {
        id: formComponent
        PresetEditor {}
    }

    function open_form(row) {
        const data = model.rows[row]
        model.clear_chosen_preview()
        const form = formComponent.createObject(null, {
            name: data.name, notes: data.notes, private_: data["private"] === true, preview_image_url: data.preview
        })
        form.objectName = "preset_form"
        form.preview_image_selected.connect(function (path) { root.model.choose_preview_image(path) })
        _form_dialog = AlertView.dialog_popup("Edit", form, [
            ["CANCEL", function (d) { d.dismiss() }],
            ["DELETE", function (d) {
                root._question = AlertView.choice_popup("Confirm Delete",
                    "Delete " + Markup.escape(form.name) + "?\nThis cannot be undone.",
                    ["CANCEL", "DELETE"], function (choice, popup) {
                        if (choice === "DELETE")
                            root.model.delete_preset(row)
                        else if (root._question)
                            root._question.dismiss()
                    })
            }],
            ["SAVE", function (d) { root.model.save_edit(row, form.name, form.notes, form.private_) }]
        ], { size: [Metrics.dp(650), Metrics.dp(500)] })
    }

    function _close_form() {
        if (_form_dialog)
            _form_dialog.dismiss()
        _form_dialog = null
    }

    Connections {
        target: root.model
        function onEdit_closed() { root._close_form() }
        function onDelete_closed() {
            if (root._question)
                root._question.dismiss()
            root._question = null
            root._close_form()
        }
    }
}

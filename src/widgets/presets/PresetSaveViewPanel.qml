// The save view (PresetSaveView): "Create New" (NEW, or the login) and "Replace Existing" (the user's own
// presets). Both open the form in a "Save" dialog with CANCEL and SAVE. Control+Shift+C copies the data
// as JSON, Control+Shift+I writes the preview to the home folder.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

Item {
    id: root
    property PresetSaveView model: null
    property var _form_dialog: null

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Metrics.dp(10)
        spacing: 0
        TabBar {
            id: bar
            objectName: "save_tabs"
            Layout.fillWidth: true
            TabButton { text: "Create New" }
            TabButton { text: "Replace Existing" }
            onCurrentIndexChanged: if (currentIndex === 1 && root.model) root.model.replace_view.on_show()
        }
        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: bar.currentIndex
            Item {
                IconLoginButton {
                    objectName: "save_login"
                    anchors.centerIn: parent
                    visible: root.model !== null && !root.model.logged_in
                    onClicked: root.model.request_login()
                }
                AccentButton {
                    objectName: "save_new"
                    anchors.centerIn: parent
                    visible: root.model !== null && root.model.logged_in
                    text: "NEW"
                    onClicked: root.open_form(-1)
                }
            }
            CloudPresetsListView {
                objectName: "save_replace"
                model: root.model ? root.model.replace_view : null
                onRow_selected: (i) => root.open_form(i)
            }
        }
    }

    Component {
        id: formComponent
        PresetEditor {}
    }

    function open_form(row) {
        const values = model.form_values(row)
        const form = formComponent.createObject(null, {
            name: values.name, notes: values.notes, private_: values["private"],
            preview_image_url: model.preview_data_url()
        })
        form.objectName = "preset_form"
        form.preview_image_selected.connect(function (path) { root.model.update_preview_image(path) })
        _form_dialog = AlertView.dialog_popup("Save", form, [
            ["CANCEL", function (d) { d.dismiss() }],
            ["SAVE", function (d) { root.model.save(row, form.name, form.notes, form.private_) }]
        ], { size: [Metrics.dp(650), Metrics.dp(500)] })
    }

    Connections {
        target: root.model
        function onForm_closed() {
            if (root._form_dialog)
                root._form_dialog.dismiss()
            root._form_dialog = null
        }
    }

    Shortcut {
        sequence: "Ctrl+Shift+C"
        context: Qt.WindowShortcut
        onActivated: if (root.model) root.model.copy_json()
    }
    Shortcut {
        sequence: "Ctrl+Shift+I"
        context: Qt.WindowShortcut
        onActivated: if (root.model) root.model.save_preview_to_home()
    }
}

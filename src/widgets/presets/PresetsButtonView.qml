// The PRESETS button (PresetsButton): a press opens, on the next frame, the menu of Import, Save and
// Manage; a row's action runs DISPATCH_DELAY after its release, the menu closed first. Each dialog is
// 500 x 600 dp with a single CLOSE button and is built anew at every opening.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

Button {
    id: button
    property PresetsButton model: null
    property string _pending_action: ""
    property var _dialog: null

    // Filled, with square corners.
    background: Rectangle {
        implicitHeight: Metrics.dp(40)
        color: button.down ? Qt.darker(Material.primary, 1.2) : Material.primary
    }
    contentItem: Row {
        spacing: Metrics.dp(5)
        Label {
            anchors.verticalCenter: parent.verticalCenter
            font.family: MdIcons.family
            text: MdIcons.glyph("download")
        }
        Label { anchors.verticalCenter: parent.verticalCenter; text: "PRESETS" }
    }

    onPressed: Qt.callLater(function () { if (button.model) menu.open() })

    FixedMDDropdownMenu {
        id: menu
        objectName: "presets_menu"
        caller: button
        width_mult: 5
        items: button.model ? button.model.menu_items.map(function (row) {
            return {
                viewclass: "IconListItem",
                icon: row.icon,
                text: row.text,
                disabled: row.disabled,
                height: Metrics.dp(56),
                on_release: function () {
                    menu.dismiss()
                    button._pending_action = row.action
                    dispatch.restart()
                }
            }
        }) : []
    }

    Timer {
        id: dispatch
        interval: button.model ? 1000 * button.model.dispatch_delay : 500
        onTriggered: if (button.model) button.model.run_action(button._pending_action)
    }

    Connections {
        target: button.model
        function onDialog_requested(action) { button.open_dialog(action) }
    }

    // Each opening builds a new content view, owned by the dialog's content, which the button keeps
    // informed of logins until the dialog closes.
    function open_dialog(action) {
        const component = action === "import" ? importContent : action === "save" ? saveContent : manageContent
        const content = component.createObject(null)
        content.model = action === "import" ? model.make_browser(content)
                      : action === "save" ? model.make_save_view(content) : model.make_manage_view(content)
        _dialog = AlertView.dialog_popup(model.dialog_title(action), content, [
            ["CLOSE", function (d) { button.close_dialog() }]
        ], { size: [Metrics.dp(500), Metrics.dp(600)] })
        _content = content
    }

    property var _content: null

    function close_dialog() {
        if (_dialog)
            _dialog.dismiss()
        _dialog = null
        // Stop passing logins on at once, whichever way the dialog closed.
        if (model)
            model.release_views()
        _content = null
    }

    Connections {
        target: button._dialog
        ignoreUnknownSignals: true
        function onClosed() {
            if (button.model)
                button.model.release_views()
            button._content = null
            button._dialog = null
        }
    }

    Component { id: importContent; PresetBrowserPanel { objectName: "preset_browser" } }
    Component { id: saveContent; PresetSaveViewPanel { objectName: "preset_save" } }
    Component { id: manageContent; PresetManageViewPanel { objectName: "preset_manage" } }

    Connections {
        target: button.model
        function onClose_dialog_requested() { button.close_dialog() }
    }
}

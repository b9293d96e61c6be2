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

    function open_dialog(action) {
        const component = action === "import" ? importContent : accountContent
        const content = component.createObject(null, { action: action })
        _dialog = AlertView.editor_popup(model.dialog_title(action), content, function () {
            button._dialog.dismiss()
        }, { size: [Metrics.dp(500), Metrics.dp(600)], hide_ok: true, cancel_label: "CLOSE" })
    }

    function close_dialog() {
        if (_dialog)
            _dialog.dismiss()
        _dialog = null
    }

    // Import: the catalogue's presets of the mapping type; choosing one closes the dialog first.
    Component {
        id: importContent
        ListView {
            property string action: ""
            objectName: "system_presets"
            clip: true
            model: button.model ? button.model.system_presets() : []
            delegate: ItemDelegate {
                required property var modelData
                width: ListView.view.width
                text: modelData.name
                onClicked: {
                    const id = modelData.mapping_id
                    button.close_dialog()
                    button.model.select_system_preset(id)
                }
            }
            Label {
                anchors.centerIn: parent
                visible: parent.count === 0
                text: "No presets"
            }
        }
    }

    // Save and Manage: the login while nobody is logged in.
    Component {
        id: accountContent
        Item {
            property string action: ""
            ColumnLayout {
                anchors.centerIn: parent
                spacing: Metrics.dp(10)
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: button.model && button.model.logged_in ? "Presets of your account are not available yet"
                                                                   : "Log in to use presets of your account"
                }
                Button {
                    Layout.alignment: Qt.AlignHCenter
                    visible: button.model !== null && !button.model.logged_in
                    text: "LOGIN"
                    onClicked: button.model.request_login()
                }
            }
        }
    }
}

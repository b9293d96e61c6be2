// The join form: one of the user's registered devices (from a drop-down menu), a custom name and the
// competitor number, checked while typing.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

ScrollView {
    id: root
    property var device_names: []
    property int selected_device: -1
    property alias custom_name: nameField.text
    property alias comp_number: numberField.text
    ScrollBar.vertical.width: Metrics.dp(10)
    contentWidth: availableWidth

    function reset() {
        selected_device = -1
        nameField.text = ""
        numberField.text = ""
    }

    ColumnLayout {
        x: Metrics.dp(10)
        width: root.availableWidth - Metrics.dp(20)
        spacing: Metrics.dp(20)
        Item { Layout.preferredHeight: 1 }
        RowLayout {
            Layout.fillWidth: true
            Label { text: "Device:"; font.pixelSize: Metrics.sp(16) }
            Label {
                objectName: "join_device_name"
                Layout.fillWidth: true
                text: root.selected_device >= 0 ? root.device_names[root.selected_device] : "No device selected"
                font.pixelSize: Metrics.sp(16)
                elide: Text.ElideRight
            }
            ToolButton {
                id: editButton
                objectName: "join_device_edit"
                Layout.preferredWidth: Metrics.dp(40)
                Layout.preferredHeight: Metrics.dp(40)
                text: MdIcons.glyph("square-edit-outline")
                font.family: MdIcons.family
                onClicked: deviceMenu.open()
                Menu {
                    id: deviceMenu
                    x: editButton.width - width
                    width: Metrics.dp(168)
                    height: Math.min(Metrics.dp(120), contentItem.implicitHeight + topPadding + bottomPadding)
                    Repeater {
                        model: root.device_names
                        delegate: MenuItem {
                            required property var modelData
                            required property int index
                            text: modelData
                            onTriggered: root.selected_device = index
                        }
                    }
                }
            }
        }
        TextField {
            id: nameField
            objectName: "join_custom_name"
            Layout.fillWidth: true
            placeholderText: "Custom device name"
        }
        Label {
            Layout.fillWidth: true
            visible: nameField.activeFocus
            text: "Leave blank to use the default device name"
            font.pixelSize: Metrics.sp(12)
            color: Qt.rgba(1, 1, 1, 0.6)
        }
        TextField {
            id: numberField
            objectName: "join_comp_number"
            Layout.fillWidth: true
            placeholderText: "Competitor Number"
            readonly property bool valid: /^[A-Za-z0-9]*$/.test(text)
            Material.accent: valid ? KitTheme.accent_color : "#ff5252"
        }
        Label {
            objectName: "join_comp_number_helper"
            Layout.fillWidth: true
            visible: numberField.activeFocus || !numberField.valid
            text: numberField.valid ? "Optional number assigned by the racing organization"
                                    : "Only alphanumerics and no spaces are accepted."
            font.pixelSize: Metrics.sp(12)
            color: numberField.valid ? Qt.rgba(1, 1, 1, 0.6) : "#ff5252"
        }
    }
}

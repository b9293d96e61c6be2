// The form for saving or editing a preset: the preview with CHANGE (the image chooser), the name (required),
// the notes and the private switch. Side by side when wider than 400 dp, else one above the other.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

Item {
    id: editor
    property alias name: nameField.text
    property alias notes: notesField.text
    property alias private_: privateSwitch.checked
    property string preview_image_url: ""
    signal preview_image_selected(string path)

    readonly property bool wide: width > Metrics.dp(400)

    PresetImageChooser {
        id: chooser
        onChosen: (path) => {
            editor.preview_image_url = path.indexOf(":") > 1 ? path : "file://" + path
            editor.preview_image_selected(path)
        }
    }

    GridLayout {
        anchors.fill: parent
        anchors.margins: Metrics.dp(10)
        columnSpacing: Metrics.dp(15)
        rowSpacing: Metrics.dp(15)
        columns: editor.wide ? 2 : 1
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            Layout.preferredHeight: 1
            color: Qt.lighter(Material.background, 1.45)
            Image {
                objectName: "editor_preview"
                anchors.fill: parent
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                autoTransform: true
                source: editor.preview_image_url
            }
            AccentButton {
                anchors.centerIn: parent
                text: "CHANGE"
                icon.name: "folder-open"
                onClicked: chooser.open()
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredWidth: 1
            Layout.preferredHeight: 1
            spacing: Metrics.dp(5)
            TextField {
                id: nameField
                objectName: "editor_name"
                Layout.fillWidth: true
                Layout.preferredHeight: Metrics.dp(50)
                placeholderText: "Preset Name"
                property bool error: text.length === 0 || text.length > 50
                Material.accent: error ? Material.Red : Material.Blue
                Keys.onTabPressed: (event) => { event.accepted = true; notesField.forceActiveFocus() }
            }
            Label {
                visible: nameField.text.length === 0
                text: "Preset Name is required"
                color: Material.color(Material.Red)
                font.pixelSize: Metrics.dp(12)
            }
            ScrollView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                TextArea {
                    id: notesField
                    objectName: "editor_notes"
                    placeholderText: "Notes"
                    wrapMode: TextEdit.Wrap
                    Material.accent: text.length > 1024 ? Material.Red : Material.Blue
                    Keys.onTabPressed: (event) => { event.accepted = true; privateSwitch.forceActiveFocus() }
                }
            }
            RowLayout {
                Layout.preferredHeight: Metrics.dp(50)
                Label { text: "Private"; Layout.fillWidth: true }
                Switch { id: privateSwitch; objectName: "editor_private" }
            }
        }
    }

    Component.onCompleted: Qt.callLater(function () { nameField.forceActiveFocus() })
}

// The form of a styled gauge's "Settings" tab: the editor button over the PRESETS button, half the tab's
// width each, centred.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

Item {
    id: form
    // The tab view (a GaugeLookCustomizationView).
    property var view: null

    Column {
        id: column
        anchors.centerIn: parent
        width: form.width / 2
        spacing: Metrics.dp(40)

        Button {
            id: editor_button
            objectName: "gauge_editor_button"
            width: column.width
            height: Metrics.dp(50)
            background: Rectangle {
                color: editor_button.down ? Qt.darker(Material.primary, 1.2) : Material.primary
            }
            contentItem: Row {
                spacing: Metrics.dp(8)
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    font.family: MdIcons.family
                    font.pixelSize: Metrics.dp(20)
                    text: MdIcons.glyph("circle-edit-outline")
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: form.view ? form.view.editor_button_text : ""
                }
            }
            onReleased: if (form.view) form.view._open_gauge_editor()
        }

        PresetsButtonView {
            objectName: "gauge_presets_button"
            width: column.width
            model: form.view ? form.view.presets_button : null
        }
    }
}

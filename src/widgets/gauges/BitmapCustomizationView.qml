import QtQuick
import QtQuick.Controls
import Velquist

// The bitmap gauge's "Settings" tab: the picture's preview with "Select" and its file name, then the
// settings panel.
BitmapCustomizationViewBase {
    id: view
    ScrollView {
        id: scroll
        anchors.fill: parent
        clip: true
        ScrollBar.vertical.width: Metrics.dp(15)
        Flickable { boundsBehavior: Flickable.StopAtBounds }
        contentWidth: availableWidth
        contentHeight: column.height
        Column {
            id: column
            width: scroll.availableWidth
            Item {
                width: parent.width
                height: Metrics.dp(160)
                GaugeImagePreview {
                    id: preview
                    objectName: "bitmap_preview"
                    width: Metrics.dp(250)
                    height: Metrics.dp(150)
                    anchors.centerIn: parent
                    encoded: view.encoded_image
                }
                Button {
                    objectName: "select_button"
                    anchors.right: preview.right
                    anchors.bottom: preview.bottom
                    text: "Select"
                    icon.source: ""
                    background: Rectangle { color: ColorScheme.accent; radius: 0 }
                    onReleased: view.select_image()
                    Label {
                        anchors.left: parent.left
                        anchors.leftMargin: Metrics.dp(4)
                        anchors.verticalCenter: parent.verticalCenter
                        font.family: MdIcons.family
                        text: MdIcons.glyph("folder-open")
                    }
                }
            }
            Item { width: 1; height: Metrics.dp(10) }
            Label {
                objectName: "file_name"
                width: parent.width * 0.8
                height: Metrics.dp(25)
                anchors.horizontalCenter: parent.horizontalCenter
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideMiddle
                text: view.file_name
            }
            SettingsPanel {
                objectName: "settings_panel"
                width: parent.width
                height: Math.max(contentHeight, Metrics.dp(100))
                model: view.panel
            }
        }
    }
}

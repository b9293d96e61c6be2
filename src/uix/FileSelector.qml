// A button that starts a file choice, with the chosen file's name beside it. The owner sets `text`,
// `button_release_cb` (called with the selector) and, once the user chose a file, the path through
// set_file_path(), which announces it (file_pathChanged) even when it is the same file again; or calls
// choose_file(), which asks the application's file chooser and sets the path itself.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

RowLayout {
    id: root

    property string text: ""
    property string file_path: ""
    property var button_release_cb: function (selector) {}

    function set_file_path(path) {
        if (file_path === path)
            file_pathChanged()
        else
            file_path = path
    }
    // Opens the file chooser; a chosen file becomes file_path. filters: patterns ("*.png") and groups
    // (["Images", "*.png", "*.jpg"]).
    function choose_file(title, filters, folder) {
        FileChooser.open_file_browser(title === undefined ? root.text : title, false, folder || "",
                                      filters || [], function (paths) {
            if (paths.length > 0)
                root.set_file_path(paths[0])
        })
    }
    function file_name(path) {
        const p = String(path === undefined || path === null ? "" : path)
        const parts = p.split(/[\\/]/)
        return parts[parts.length - 1]
    }

    height: Metrics.dp(40)
    implicitHeight: Metrics.dp(40)
    spacing: Metrics.dp(10)

    AccentButton {
        id: button
        objectName: "button"
        Layout.fillHeight: true
        padding: Metrics.dp(8)
        leftPadding: Metrics.dp(12)
        rightPadding: Metrics.dp(16)
        onReleased: {
            if (typeof root.button_release_cb === "function")
                root.button_release_cb(root)
        }
        background: Rectangle {
            implicitHeight: Metrics.dp(36)
            radius: 0
            color: button.down ? Qt.darker(button.Material.accent, 1.2) : button.Material.accent
        }
        contentItem: Row {
            spacing: Metrics.dp(8)
            Text {
                anchors.verticalCenter: parent.verticalCenter
                font.family: MdIcons.family
                font.pixelSize: Metrics.dp(20)
                color: "white"
                text: MdIcons.glyph("folder-open")
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                font.family: "Roboto"
                font.pixelSize: Metrics.sp(14)
                font.capitalization: Font.AllUppercase
                color: "white"
                text: root.text
            }
        }
    }
    Label {
        objectName: "file_label"
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideMiddle
        textFormat: Text.PlainText
        text: root.file_path === "" ? "No file imported" : root.file_name(root.file_path)
    }
}

// Content of the progress dialog: a message over a progress bar. When the progress first reaches 100,
// the dialog gets its CLOSE button.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

Item {
    id: root

    property string text: ""
    property real progress: 0
    property var dialog_parent: null
    property var dismiss_callback: null
    property bool _close_added: false

    // Callers on other threads post this to the GUI thread.
    function update_progress(value) { progress = value }

    onProgressChanged: {
        if (!_close_added && progress >= 100 && dialog_parent) {
            dialog_parent.buttons = [["CLOSE", dismiss_callback]]
            _close_added = true
        }
    }

    ColumnLayout {
        anchors.top: parent.top
        anchors.topMargin: Metrics.dp(15)
        anchors.horizontalCenter: parent.horizontalCenter
        width: parent.width
        spacing: 0

        Label {
            objectName: "progressText"
            Layout.fillWidth: true
            Layout.preferredHeight: Metrics.dp(100)
            text: Markup.rich(root.text)
            textFormat: Text.RichText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: Metrics.dp(16)
        }
        ProgressBar {
            objectName: "progressBar"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: root.width * 0.8
            Layout.preferredHeight: Metrics.dp(25)
            from: 0
            to: 100
            value: root.progress
        }
    }
}

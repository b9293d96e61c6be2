// The strip above the screens until the full toolbar is in place: the menu button, the status text
// (an activity text replaces it for a while) with the progress of the current command sequence behind
// it, and the data-receive light. It decides nothing; the application calls its functions.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

Rectangle {
    id: bar

    property string current_status: ""
    property bool status_alert: false
    property real progress: 0

    signal on_main_menu()

    function on_status(text, alert) {
        current_status = text;
        status_alert = alert;
        statusText.text = text;
    }
    function on_activity(text) {
        statusText.text = text;
        activityTimer.restart();
    }
    function on_progress(value) {
        progress = value;
        if (value >= 100) progressTimer.restart();
    }
    function on_data_rx() {
        rxLight.opacity = 1;
        rxTimer.restart();
    }
    function on_tele_status(state) {}
    function on_vq_status_updated(message) {}

    implicitHeight: Metrics.dp(40)
    color: Material.primary

    RowLayout {
        anchors.fill: parent
        spacing: Metrics.dp(2)

        ToolButton {
            objectName: "menu_button"
            Layout.preferredWidth: Metrics.dp(80)
            Layout.fillHeight: true
            font.family: MdIcons.family
            font.pixelSize: Metrics.sp(24)
            text: MdIcons.glyph("menu")
            onClicked: bar.on_main_menu()
        }
        Item { Layout.fillWidth: true }
        Item {
            Layout.preferredWidth: Metrics.dp(250)
            Layout.fillHeight: true
            clip: true
            Rectangle {
                anchors.left: parent.left
                anchors.top: parent.top
                anchors.bottom: parent.bottom
                width: parent.width * Math.max(0, Math.min(bar.progress, 100)) / 100
                color: ColorScheme.accent
            }
            Label {
                id: statusText
                objectName: "status_text"
                anchors.fill: parent
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                textFormat: Text.PlainText
                font.pixelSize: Metrics.sp(16)
                color: bar.status_alert ? ColorScheme.alert : ColorScheme.lightPrimaryText
            }
        }
        Item {
            Layout.preferredWidth: Metrics.dp(110)
            Layout.fillHeight: true
            Label {
                id: rxLight
                anchors.centerIn: parent
                font.family: MdIcons.family
                font.pixelSize: Metrics.sp(22)
                text: MdIcons.glyph("transfer-down")
                color: Qt.rgba(0.0, 0.8, 1.0, 1.0)
                opacity: 0.2
            }
        }
    }

    Timer { id: activityTimer; interval: 7500; onTriggered: statusText.text = bar.current_status }
    Timer { id: progressTimer; interval: 7000; onTriggered: bar.progress = 0 }
    Timer { id: rxTimer; interval: 100; onTriggered: rxLight.opacity = 0.2 }
}

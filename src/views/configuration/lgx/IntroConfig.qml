// The "Setup" tab: large buttons for Read, Write, Open, Save and the first-time setup (IntroConfig).
import QtQuick
import QtQuick.Layouts
import Velquist

Item {
    id: tab
    property IntroConfigModel model: null

    component Tile: FeatureButton {
        Layout.fillWidth: true
        Layout.fillHeight: true
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(tab.width, Metrics.dp(500))
        height: Math.min(tab.height, Metrics.dp(400))
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: parent.height * 0.3
            Layout.leftMargin: Metrics.dp(15)
            Layout.rightMargin: Metrics.dp(15)
            Layout.topMargin: Metrics.dp(7)
            Layout.bottomMargin: Metrics.dp(7)
            spacing: Metrics.dp(15)
            Tile { objectName: "setup_read"; title: "Read"; icon: "upload"; onReleased: tab.model.on_read_config() }
            Tile { objectName: "setup_write"; title: "Write"; icon: "download"; onReleased: tab.model.on_write_config() }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: parent.height * 0.3
            Layout.leftMargin: Metrics.dp(15)
            Layout.rightMargin: Metrics.dp(15)
            Layout.topMargin: Metrics.dp(7)
            Layout.bottomMargin: Metrics.dp(7)
            spacing: Metrics.dp(15)
            Tile { objectName: "setup_open"; title: "Open"; icon: "folder-open"; onReleased: tab.model.on_open_config() }
            Tile { objectName: "setup_save"; title: "Save"; icon: "content-save"; onReleased: tab.model.on_save_config() }
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: parent.height * 0.3
            Layout.leftMargin: Metrics.dp(15)
            Layout.rightMargin: Metrics.dp(15)
            Layout.topMargin: Metrics.dp(7)
            Layout.bottomMargin: Metrics.dp(7)
            spacing: Metrics.dp(15)
            Tile {
                objectName: "setup_first_time"
                title: "First time Setup"
                icon: "restart"
                onReleased: tab.model.on_first_time_setup()
            }
        }
    }
}

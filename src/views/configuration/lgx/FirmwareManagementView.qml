// The "Firmware" tab (FirmwareManagementModel): the maintenance commands and the firmware update with its
// stage message, progress bar and percentage. Every button is disabled while an update runs.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

Item {
    id: tab
    objectName: "firmware_tab"
    property FirmwareManagementModel model: null
    readonly property var controller: model ? model.controller : null
    readonly property bool busy: controller ? controller.busy : false

    // A square-cornered filled button with an icon glyph and its title.
    component SquareButton: Rectangle {
        id: button
        signal clicked()
        property string icon: ""
        property string title: ""
        color: !enabled ? KitTheme.primary_dark : (tap.pressed ? KitTheme.primary_light : KitTheme.primary_color)
        opacity: enabled ? 1.0 : 0.5
        // The button's size is fixed: a long title wraps and shrinks to stay inside.
        Row {
            anchors.centerIn: parent
            spacing: Metrics.dp(8)
            Text {
                id: glyph
                text: MdIcons.glyph(button.icon)
                font.family: MdIcons.family
                font.pixelSize: Metrics.sp(24)
                color: KitTheme.icon_color
                anchors.verticalCenter: parent.verticalCenter
            }
            Label {
                objectName: "square_button_title"
                width: Math.min(implicitWidth, button.width - glyph.width - parent.spacing - Metrics.dp(16))
                height: button.height - Metrics.dp(8)
                text: button.title
                font.pixelSize: Metrics.sp(18)
                fontSizeMode: Text.Fit
                minimumPixelSize: Metrics.sp(9)
                wrapMode: Text.WordWrap
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
                color: KitTheme.text_color
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        TapHandler {
            id: tap
            enabled: button.enabled
            onTapped: button.clicked()
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: Metrics.dp(10)
        spacing: Metrics.dp(20)

        // In a low window the command rows and the bar give up height first (down to half), so the stage
        // message, the bar and the percentage stay above the screen's button bar.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: Metrics.dp(8)

            RowLayout {
                Layout.fillWidth: true
                Layout.preferredHeight: Metrics.dp(100)
                Layout.minimumHeight: Metrics.dp(48)
                Layout.maximumHeight: Metrics.dp(100)
                Layout.fillHeight: true
                spacing: 0
                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    SquareButton {
                        objectName: "fw_reboot"
                        anchors.centerIn: parent
                        width: Metrics.dp(150)
                        height: parent.height
                        icon: "power-cycle"
                        title: "Reboot"
                        enabled: !tab.busy
                        onClicked: tab.model.reboot()
                    }
                }
                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    SquareButton {
                        objectName: "fw_factory_reset"
                        anchors.centerIn: parent
                        width: Metrics.dp(200)
                        height: parent.height
                        icon: "alert-circle"
                        title: "Factory Reset"
                        enabled: !tab.busy
                        onClicked: tab.model.factory_reset()
                    }
                }
            }

            // Shown only for a logger with USB drive mode; otherwise flat, transparent and deaf to presses.
            RowLayout {
                objectName: "fw_msc_row"
                readonly property bool shown: tab.model ? tab.model.msc_enabled : false
                Layout.fillWidth: true
                Layout.preferredHeight: shown ? Metrics.dp(100) : 0
                Layout.minimumHeight: shown ? Metrics.dp(48) : 0
                Layout.maximumHeight: shown ? Metrics.dp(100) : 0
                Layout.fillHeight: shown
                opacity: shown ? 1 : 0
                enabled: shown
                visible: shown
                spacing: 0
                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    SquareButton {
                        objectName: "fw_usb_drive"
                        anchors.centerIn: parent
                        width: Metrics.dp(150)
                        height: parent.height
                        icon: "power-cycle"
                        title: "Switch to USB drive mode"
                        enabled: !tab.busy
                        onClicked: tab.model.usb_drive_mode()
                    }
                }
                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    SquareButton {
                        objectName: "fw_format"
                        anchors.centerIn: parent
                        width: Metrics.dp(200)
                        height: parent.height
                        icon: "alert-circle"
                        title: "Format flash storage"
                        enabled: !tab.busy
                        onClicked: tab.model.format_storage()
                    }
                }
            }

            HLineSeparator { Layout.fillWidth: true }

            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: Metrics.dp(50)
                SquareButton {
                    objectName: "fw_update"
                    visible: tab.model ? tab.model.update_supported : false
                    anchors.fill: parent
                    icon: "download-circle"
                    title: "Update Firmware"
                    enabled: !tab.busy
                    onClicked: tab.model.update_firmware()
                }
                Label {
                    objectName: "fw_advisory"
                    visible: tab.model ? !tab.model.update_supported : false
                    anchors.centerIn: parent
                    text: tab.model ? tab.model.advisory : ""
                    font.pixelSize: Metrics.sp(18)
                    color: Material.foreground
                }
            }
            Item { Layout.fillHeight: true; Layout.fillWidth: true }
            Label {
                objectName: "fw_message"
                Layout.fillWidth: true
                Layout.preferredHeight: Metrics.dp(30)
                text: tab.controller ? tab.controller.message : ""
                font.pixelSize: Metrics.dp(30) * 0.8
                color: Material.foreground
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            ProgressBar {
                objectName: "fw_progress"
                Layout.fillWidth: true
                Layout.preferredHeight: Metrics.dp(50)
                Layout.minimumHeight: Metrics.dp(24)
                Layout.maximumHeight: Metrics.dp(50)
                Layout.fillHeight: true
                Layout.leftMargin: Metrics.dp(30)
                Layout.rightMargin: Metrics.dp(30)
                from: 0
                to: 100
                value: tab.controller ? tab.controller.percent : 0
            }
            Label {
                objectName: "fw_percent"
                Layout.fillWidth: true
                Layout.preferredHeight: Metrics.dp(30)
                text: tab.controller ? tab.controller.percent_text : ""
                font.pixelSize: Metrics.sp(18)
                color: Material.foreground
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            Item { Layout.fillHeight: true; Layout.fillWidth: true }
        }
    }
}

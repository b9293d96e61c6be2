// The "Wireless" tab (WirelessConfigModel): the Bluetooth, Wi-Fi, cellular and Wi-Fi telemetry panels,
// each only when the logger has the link.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

ScrollContainer {
    id: tab
    objectName: "wireless_tab"
    property WirelessConfigModel model: null
    readonly property var bt: model ? model.bluetooth : null
    readonly property var wifi: model ? model.wifi : null
    readonly property var cell: model ? model.cellular : null
    readonly property var wifiTel: model ? model.wifi_telemetry : null
    contentHeight: stack.implicitHeight + Metrics.dp(20)

    component Line: Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 1
        color: AppTheme.secondary_foreground_color
        opacity: 0.4
    }
    ColumnLayout {
        id: stack
        width: tab.width - tab.bar_width
        spacing: Metrics.dp(20)

        ColumnLayout {
            visible: tab.bt !== null
            Layout.fillWidth: true
            spacing: Metrics.dp(10)
            HSeparatorMinor { Layout.fillWidth: true; text: "Bluetooth" }
            SettingsView {
                Layout.fillWidth: true
                label_text: "Bluetooth"
                help_text: "Enable Bluetooth support"
                BetterSwitch {
                    objectName: "bt_enabled"
                    checked: tab.bt ? tab.bt.bt_enabled : false
                    onToggled: tab.bt.bt_enabled = checked
                }
            }
            SettingsView {
                Layout.fillWidth: true
                label_text: "Advanced configuration"
                help_text: "Change Bluetooth name and passkey"
                SettingsButton {
                    objectName: "bt_advanced"
                    text: "Advanced"
                    onReleased: btDialog.show()
                }
            }
        }

        ColumnLayout {
            visible: tab.wifi !== null
            Layout.fillWidth: true
            spacing: Metrics.dp(20)
            HSeparatorMinor { Layout.fillWidth: true; text: "WiFi" }
            SettingsView {
                Layout.fillWidth: true
                label_text: "WiFi Support"
                BetterSwitch {
                    objectName: "wifi_active"
                    checked: tab.wifi ? tab.wifi.active : false
                    onToggled: tab.wifi.active = checked
                }
            }
            Line {}
            SettingsView {
                Layout.fillWidth: true
                label_text: "Client Mode"
                help_text: "Use this mode to connect to an existing wireless network."
                BetterSwitch {
                    objectName: "wifi_client_active"
                    checked: tab.wifi ? tab.wifi.client_mode_active : false
                    onToggled: tab.wifi.client_mode_active = checked
                }
            }
            SettingsFieldRow {
                label: "SSID"
                ValueField {
                    objectName: "wifi_client_ssid"
                    anchors.fill: parent
                    text: tab.wifi ? tab.wifi.client_ssid : ""
                    onTextChanged: if (tab.wifi) tab.wifi.client_ssid = text
                }
            }
            SettingsFieldRow {
                label: "Password"
                PasswordField {
                    objectName: "wifi_client_password"
                    anchors.fill: parent
                    text: tab.wifi ? tab.wifi.client_password : ""
                    onTextChanged: if (tab.wifi) tab.wifi.client_password = text
                }
            }
            Line {}
            SettingsView {
                Layout.fillWidth: true
                label_text: "Access Point Mode"
                help_text: "Use this mode to create a wireless network for your mobile devices"
                BetterSwitch {
                    objectName: "wifi_ap_active"
                    checked: tab.wifi ? tab.wifi.ap_mode_active : false
                    onToggled: tab.wifi.ap_mode_active = checked
                }
            }
            SettingsFieldRow {
                label: "SSID"
                ValueField {
                    objectName: "wifi_ap_ssid"
                    anchors.fill: parent
                    // The logger's room: a longer text is refused whole and said, never cut unseen.
                    max_length: 24
                    text: tab.wifi ? tab.wifi.ap_ssid : ""
                    onTextChanged: if (tab.wifi) tab.wifi.ap_ssid = text
                }
            }
            SettingsFieldRow {
                label: "Password"
                PasswordField {
                    objectName: "wifi_ap_password"
                    anchors.fill: parent
                    max_length: 24
                    enabled: tab.wifi ? tab.wifi.ap_password_enabled : true
                    text: tab.wifi ? tab.wifi.ap_password : ""
                    onTextChanged: if (tab.wifi) tab.wifi.ap_password = text
                }
            }
            Label {
                objectName: "wifi_ap_warning"
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignRight
                color: ColorScheme.alert
                textFormat: Text.PlainText
                text: tab.wifi ? tab.wifi.ap_password_warning : ""
            }
            SettingsFieldRow {
                label: "Encryption"
                BoundMappedSpinner {
                    objectName: "wifi_encryption"
                    anchors.fill: parent
                    mapping: tab.wifi ? tab.wifi.encryption : null
                    onPicked: function (text) { tab.wifi.pick_encryption(text) }
                }
            }
            SettingsFieldRow {
                label: "Channel"
                BoundMappedSpinner {
                    objectName: "wifi_channel"
                    anchors.fill: parent
                    mapping: tab.wifi ? tab.wifi.channel : null
                    onPicked: function (text) { tab.wifi.pick_channel(text) }
                }
            }
        }

        ColumnLayout {
            visible: tab.cell !== null
            Layout.fillWidth: true
            Layout.preferredHeight: visible ? Metrics.dp(700) : 0
            spacing: Metrics.dp(10)
            HSeparatorMinor { Layout.fillWidth: true; text: "Cellular Configuration" }
            CellSettingsPanel {
                objectName: "cell_settings"
                Layout.fillWidth: true
                panel: tab.cell ? tab.cell.cell_settings : null
            }
            Item { Layout.fillHeight: true }
        }

        ColumnLayout {
            visible: tab.wifiTel !== null
            Layout.fillWidth: true
            spacing: Metrics.dp(10)
            HSeparatorMinor { Layout.fillWidth: true; text: "WiFi Telemetry" }
            SettingsView {
                Layout.fillWidth: true
                label_text: "Enable WiFi telemetry"
                help_text: "Enable real-time telemetry via the device's built-in wifi"
                BetterSwitch {
                    objectName: "wifi_telemetry_enabled"
                    checked: tab.wifiTel ? tab.wifiTel.enabled : false
                    onToggled: tab.wifiTel.enabled = checked
                }
            }
        }
    }

    Dialog {
        id: btDialog
        objectName: "bt_dialog"
        property var content: null
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Metrics.dp(500)
        height: Metrics.dp(300)
        modal: true
        title: "Configure Bluetooth"
        closePolicy: Popup.CloseOnEscape
        function show() {
            content = tab.bt.advanced()
            nameField.text = ""
            passField.text = ""
            open()
        }
        ColumnLayout {
            anchors.fill: parent
            spacing: Metrics.dp(10)
            Label {
                Layout.fillWidth: true
                Layout.bottomMargin: Metrics.dp(20)
                wrapMode: Text.WordWrap
                text: "NOTE: current values not shown. Enter new values to change settings. Changes will take effect after restarting Velquist."
            }
            SettingsView {
                Layout.fillWidth: true
                label_text: "New Name"
                help_text: "Minimum 1 character"
                ValueField {
                    id: nameField
                    objectName: "bt_new_name"
                    filter_kind: TextInsertionFilter.Better
                    property int max_chars: 14
                    property string regex: "[^A-Za-z0-9_]"
                    onTextChanged: if (btDialog.content) btDialog.content.name = text
                }
            }
            SettingsView {
                id: passRow
                Layout.fillWidth: true
                label_text: "New Passcode"
                help_text: btDialog.content ? btDialog.content.passkey_help : ""
                ValueField {
                    id: passField
                    objectName: "bt_new_passcode"
                    filter_kind: TextInsertionFilter.Better
                    property int max_chars: btDialog.content ? btDialog.content.pin_length : 4
                    property string regex: "[^0-9]"
                    inputMethodHints: Qt.ImhDigitsOnly
                    onTextChanged: if (btDialog.content) btDialog.content.passkey = text
                }
            }
        }
        footer: DialogButtonBox {
            Button { text: "CANCEL"; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button { objectName: "bt_ok"; text: "OK"; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
        onAccepted: {
            if (!tab.bt.apply_advanced(content)) {
                passRow.set_error(content.passkey_error)
                open()
            }
        }
    }
}

// The "Telemetry" tab (TelemetryConfigModel): the masked streaming key and background streaming.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquist

ColumnLayout {
    id: tab
    objectName: "telemetry_tab"
    property TelemetryConfigModel model: null
    spacing: 0

    SettingsView {
        id: keyRow
        Layout.fillWidth: true
        Layout.preferredHeight: Metrics.dp(110)
        label_text: "Telemetry Streaming Key"
        help_text: tab.model ? tab.model.key_help : ""
        PasswordField {
            id: keyField
            objectName: "device_id"
            width: keyRow.width * 0.8 * 0.35
            text: tab.model ? tab.model.device_id : ""
            onTextChanged: if (tab.model) tab.model.on_device_id(text)
        }
    }
    Connections {
        target: tab.model
        function onKey_error(message) { keyRow.set_error(message) }
        function onKey_error_cleared() { keyRow.clear_error() }
    }
    Item { Layout.preferredHeight: Metrics.dp(50) }
    SettingsView {
        visible: tab.model !== null && tab.model.background !== null
        Layout.fillWidth: true
        Layout.preferredHeight: visible ? tab.height * 0.3 : 0
        label_text: "Background Streaming"
        help_text: "Stream real-time telemetry continuously in the background. When disabled, telemetry is synchronized with SD logging"
        BetterSwitch {
            objectName: "background_streaming"
            checked: tab.model && tab.model.background ? tab.model.background.background_streaming : false
            onToggled: tab.model.background.background_streaming = checked
        }
    }
    Item { Layout.fillHeight: true }
}

// The "App Preferences" tab: the settings panel over the application's preferences.
import QtQuick
import Velquist

Item {
    id: tab
    objectName: "preferences_tab"
    property PreferencesConfigModel model: null

    SettingsPanel {
        anchors.fill: parent
        model: tab.model ? tab.model.panel : null
    }
}

import QtQuick
import Velquist

// The thermal image gauge's "Settings" tab: its settings panel.
ThermalImageCustomizationViewBase {
    id: view
    SettingsPanel { objectName: "settings_panel"; anchors.fill: parent; model: view.panel }
}

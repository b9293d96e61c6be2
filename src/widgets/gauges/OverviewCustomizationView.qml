import QtQuick
import Velquist

// The overview gauge's "Settings" tab: its settings panel.
OverviewCustomizationViewBase {
    id: view
    SettingsPanel { objectName: "settings_panel"; anchors.fill: parent; model: view.panel }
}

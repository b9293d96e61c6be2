import QtQuick
import Velquist

// The video gauge's "Settings" tab: its settings panel.
VideoCustomizationViewBase {
    id: view
    SettingsPanel { objectName: "settings_panel"; anchors.fill: parent; model: view.panel }
}

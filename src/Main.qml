// The main window: Material Dark with a BlueGray primary and a Cyan accent, holding the root frame.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

ApplicationWindow {
    id: window
    width: initialWidth
    height: initialHeight
    visible: true
    title: "Velquist"
    Material.theme: Material.Dark
    Material.primary: Material.BlueGrey
    Material.accent: Material.Cyan
    Material.background: AppTheme.default_background_color
    Material.foreground: AppTheme.default_foreground_color
    color: AppTheme.default_background_color

    AppMainFrame {
        objectName: "app_main_frame"
        anchors.fill: parent
    }
}

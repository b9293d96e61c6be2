import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

ApplicationWindow {
    id: window
    width: initialWidth
    height: initialHeight
    visible: true
    title: "Velquist"
    Material.theme: Material.Dark
    Material.accent: Material.Orange
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

// A button filled with the theme's accent colour. Its text takes the colour scheme's text colour that reads
// on that fill: the Material style's highlighted button writes white on the light dark-theme accent.
Button {
    Material.background: Material.accent
    Material.foreground: ColorScheme.text_on(Material.accent)
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

// The Material switch with the theme's accent on its thumb when on.
Switch {
    Material.accent: KitTheme.accent_color
}

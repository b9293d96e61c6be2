import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

// A drop-down whose shown choice fits its width: the Material style's own text field clips a long choice
// ("Metric (kph"); here the text shrinks, then is cut short with an ellipsis and shown whole in a tip.
ComboBox {
    id: box
    contentItem: FitLabel {
        objectName: "combo_text"
        leftPadding: box.mirrored ? 0 : Metrics.dp(8)
        rightPadding: box.mirrored ? Metrics.dp(8) : 0
        text: box.displayText
        font: box.font
        color: box.enabled ? box.Material.foreground : box.Material.hintTextColor
        horizontalAlignment: Text.AlignLeft
    }
}

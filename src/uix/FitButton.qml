import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

// A button of fixed size whose title fits it: a long title shrinks, and is cut short only past that.
Button {
    id: button
    contentItem: FitLabel {
        objectName: "button_text"
        text: button.text
        font: button.font
        horizontalAlignment: Text.AlignHCenter
        color: !button.enabled ? button.Material.hintTextColor
                               : button.flat && button.highlighted ? button.Material.accentColor
                               : button.highlighted ? button.Material.primaryHighlightedTextColor : button.Material.foreground
    }
}

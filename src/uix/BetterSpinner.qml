import QtQuick
import QtQuick.Controls
import Velquist

// The stock spinner (a button opening a list of text choices) in the system's text font.
FitComboBox {
    id: root
    font.family: "Roboto"
    font.pixelSize: Math.max(1, 0.5 * height)
    delegate: BetterSpinnerOption {
        required property var modelData
        required property int index
        width: root.popup.width
        height: root.height
        text: Markup.as_written(root.textAt(index))
        highlighted: root.highlightedIndex === index
    }
}

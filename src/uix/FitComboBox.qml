import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

// A drop-down whose shown choice fits its width: the Material style's own text field clips a long choice
// ("Metric (kph"); here the text shrinks, then is cut short with an ellipsis and shown whole in a tip.
// Its implicit width holds its longest choice at full size, and its list is at least as wide as that
// choice needs, so a layout that lets it take its implicit width shows every choice whole. Choices are
// shown as written, '&' included.
ComboBox {
    id: box
    // The advance of the widest choice in the box's font.
    property real widest_choice: 0

    function _measure() {
        let w = 0
        for (let i = 0; i < count; ++i) {
            metrics.text = textAt(i)
            w = Math.max(w, metrics.advanceWidth)
        }
        metrics.text = displayText
        widest_choice = Math.max(w, metrics.advanceWidth)
    }
    TextMetrics { id: metrics; font: box.font }
    onCountChanged: _measure()
    onModelChanged: _measure()
    onFontChanged: _measure()
    onDisplayTextChanged: _measure()
    Component.onCompleted: _measure()

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            Math.ceil(widest_choice) + Metrics.dp(8) + leftPadding + rightPadding + 1)
    popup.width: Math.max(width, Math.ceil(widest_choice) + Metrics.dp(40))

    // The choices as written: an '&' of a choice from data (an APN "AT&T") marks no mnemonic.
    delegate: MenuItem {
        width: ListView.view.width
        text: Markup.as_written(box.textAt(index))
        Material.foreground: box.currentIndex === index ? ListView.view.contentItem.Material.accent
                                                        : ListView.view.contentItem.Material.foreground
        highlighted: box.highlightedIndex === index
        hoverEnabled: box.hoverEnabled
    }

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

import QtQuick
import QtQuick.Controls
import Velquist

// A label whose drawing shrinks about its centre when its text is wider than the label.
Label {
    id: root
    font.family: "Roboto"
    font.weight: Font.Normal
    font.pixelSize: Metrics.sp(15)
    wrapMode: Text.NoWrap
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    // Width of the rendered text, unscaled: the label's own layout gives it (one line, never wrapped nor
    // cut), so a new text is laid out once, not measured a second time.
    readonly property real rendered_width: Math.max(1, contentWidth)
    readonly property real fit_scale: {
        const s = rendered_width < width ? 1 : width / rendered_width
        return s > 0 ? s : 1
    }
    scale: fit_scale
    transformOrigin: Item.Center
}

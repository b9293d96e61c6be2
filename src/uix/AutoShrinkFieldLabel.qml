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
    // Width of the rendered text, unscaled.
    readonly property real rendered_width: Math.max(1, metrics.advanceWidth)
    readonly property real fit_scale: {
        const s = rendered_width < width ? 1 : width / rendered_width
        return s > 0 ? s : 1
    }
    scale: fit_scale
    transformOrigin: Item.Center

    TextMetrics { id: metrics; font: root.font; text: root.text }
}

import QtQuick
import Velquist

// Tight large digits: a burst of font-size requests gives one update a frame after the last; the font
// size becomes the full height (ascent and descent) of the text at the requested size, so the glyphs come
// out close to the requested size. The drawing shrinks about the centre to fit scale_target_width.
CompactLabel {
    id: root
    property real scale_target_width: 1
    property real requested_font_size: 1
    readonly property real _scale: {
        const w = Math.max(1, tight.width)
        return w < scale_target_width ? 1 : scale_target_width / w
    }
    font.family: "Roboto"
    font.weight: Font.Normal
    scale: _scale
    transformOrigin: Item.Center

    onRequested_font_sizeChanged: update_trigger.restart()
    Component.onCompleted: update_trigger.restart()

    FontMetrics { id: requested; font.family: root.font.family; font.weight: root.font.weight; font.pixelSize: Math.max(1, root.requested_font_size) }
    ClockTrigger {
        id: update_trigger
        delay: 1 / 60
        onFired: root.font.pixelSize = Math.max(1, Math.round(requested.ascent + requested.descent))
    }
}

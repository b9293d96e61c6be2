import QtQuick
import QtQuick.Controls
import Velquist

// A round icon button with its caption directly below it.
TouchRippleIconButton {
    id: root
    property string label_text: ""
    glyph_size: Metrics.dp(26)

    // As wide as the button: a longer caption shrinks to fit.
    FitLabel {
        objectName: "caption"
        y: root.height
        width: root.width
        height: Metrics.dp(20)
        text: root.label_text
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: Metrics.sp(12)
        minimum_size: Metrics.sp(7)
    }
}

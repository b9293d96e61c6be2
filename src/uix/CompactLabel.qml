import QtQuick
import Velquist

// A label drawn tight to its glyphs: no empty space for ascent and descent above and below the text,
// so large gauge digits can be placed exactly.
Item {
    id: root
    property alias text: label.text
    property alias font: label.font
    property alias color: label.color
    property bool markup: false
    readonly property rect tight: metrics.tightBoundingRect

    implicitWidth: Math.ceil(tight.width)
    implicitHeight: Math.ceil(tight.height)
    clip: true

    TextMetrics { id: metrics; font: label.font; text: label.text }
    FontMetrics { id: fontMetrics; font: label.font }
    Text {
        id: label
        x: -root.tight.x + (root.width - root.tight.width) / 2
        y: -(fontMetrics.ascent + root.tight.y) + (root.height - root.tight.height) / 2
        color: enabled ? "white" : Qt.rgba(1, 1, 1, 0.3)
        textFormat: root.markup ? Text.StyledText : Text.PlainText
        font.family: "Roboto"
        font.pixelSize: Metrics.sp(15)
    }
}

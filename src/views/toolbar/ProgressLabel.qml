// One line of text, centred and cut short with an ellipsis, over a fill from the left edge whose width is
// the label's width times (value - minval) / (maxval - minval). The part of the text over the fill takes
// the colour scheme's text colour that reads on the fill; the rest keeps `text_color`.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

Item {
    id: label

    property string text: ""
    property color text_color: Material.foreground
    property real value: 0
    property real minval: 0
    property real maxval: 100
    readonly property color color: ColorScheme.accent
    readonly property color filled_text_color: ColorScheme.text_on(color)
    // The filled share, 0 to 1 (an empty range fills nothing).
    readonly property real fraction: maxval > minval ? Math.max(0, Math.min(1, (value - minval) / (maxval - minval))) : 0
    readonly property real fill_width: label.width * label.fraction
    // The width the whole text takes on one line.
    readonly property real text_width: metrics.advanceWidth

    TextMetrics {
        id: metrics
        font.pixelSize: Metrics.sp(15)
        text: label.text
    }

    component TextLine: Label {
        width: label.width
        height: label.height
        text: label.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: Metrics.sp(15)
    }

    Item {
        objectName: "progress_fill"
        width: label.fill_width
        height: label.height
        clip: true
        Rectangle {
            width: label.width
            height: label.height
            color: label.color
        }
        TextLine {
            objectName: "progress_text_filled"
            color: label.filled_text_color
        }
    }

    Item {
        x: label.fill_width
        width: label.width - label.fill_width
        height: label.height
        clip: true
        TextLine {
            objectName: "progress_text"
            x: -label.fill_width
            color: label.text_color
        }
    }
}

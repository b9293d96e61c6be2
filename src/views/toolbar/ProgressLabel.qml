// One line of text, centred and cut short with an ellipsis, over a fill from the left edge whose width is
// the label's width times (value - minval) / (maxval - minval).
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
    // The filled share, 0 to 1 (an empty range fills nothing).
    readonly property real fraction: maxval > minval ? Math.max(0, Math.min(1, (value - minval) / (maxval - minval))) : 0

    Item {
        objectName: "progress_fill"
        width: label.width * label.fraction
        height: label.height
        clip: true
        Rectangle {
            width: label.width
            height: label.height
            color: label.color
        }
    }

    Label {
        objectName: "progress_text"
        anchors.fill: parent
        text: label.text
        textFormat: Text.PlainText
        color: label.text_color
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: Metrics.sp(15)
    }
}

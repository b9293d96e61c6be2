import QtQuick
import QtQuick.Controls
import Velquist

// One channel of a raw channels column: the name right-aligned in the left half, the value in green on
// a dark rounded box in the right half.
Item {
    id: item
    property string title
    property string value
    property string value_align: "center"
    property color label_color: "white"
    width: Metrics.dp(200)
    height: Metrics.dp(30) + Metrics.dp(4)

    readonly property real _row_height: Metrics.dp(30)

    AutoShrinkFieldLabel {
        objectName: "raw_item_title"
        x: 0
        y: Metrics.dp(2)
        width: (item.width - Metrics.dp(10)) / 2
        height: item._row_height
        text: item.title
        color: item.label_color
        font.pixelSize: Math.max(1, 0.7 * height)
        horizontalAlignment: Text.AlignRight
        transformOrigin: Item.Right
    }

    Rectangle {
        x: (item.width + Metrics.dp(10)) / 2
        y: Metrics.dp(2)
        width: (item.width - Metrics.dp(10)) / 2
        height: item._row_height
        radius: Metrics.dp(10)
        color: Qt.rgba(0.1, 0.1, 0.1, 1)
        Label {
            id: value_label
            objectName: "raw_item_value"
            anchors.fill: parent
            anchors.leftMargin: Metrics.dp(6)
            anchors.rightMargin: Metrics.dp(6)
            text: item.value
            textFormat: Text.PlainText
            color: Qt.rgba(0, 1, 0, 1)
            font.family: "Roboto"
            font.weight: Font.Normal
            // Longer texts ("No data", clock times) shrink to the box rather than being cut, to the size
            // the fitting below finds.
            font.pixelSize: Math.max(1, fit.fontInfo.pixelSize)
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: item.value_align === "left" ? Text.AlignLeft
                               : item.value_align === "right" ? Text.AlignRight : Text.AlignHCenter
            elide: Text.ElideRight
            // A value changes every frame, mostly keeping its length: the size is fitted again when the
            // length changes, the box changes or the text no longer fits, so a new value of the same length
            // is laid out once (a fitted font size lays a text out several times).
            property string _fit_text: ""
            // A Label's textChanged hands the new text: declared, not injected.
            onTextChanged: (text) => { if (text.length !== _fit_text.length) _fit_text = text }
            onTruncatedChanged: if (truncated) _fit_text = text
            Component.onCompleted: _fit_text = text
        }
        Label {
            id: fit
            visible: false
            width: value_label.width
            height: value_label.height
            text: value_label._fit_text
            textFormat: Text.PlainText
            font.family: value_label.font.family
            font.weight: value_label.font.weight
            font.pixelSize: Math.max(1, 0.8 * height)
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Math.max(1, 0.4 * height)
        }
    }
}

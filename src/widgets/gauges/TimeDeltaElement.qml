import QtQuick
import Velquist

// One lap's delta: the bar (60 % of the height) growing sideways from the rounded value label (80 %).
TimeDeltaElementBase {
    id: element
    readonly property var _column: parent
    readonly property int _count: _column ? Math.max(1, _column.children.length) : 1
    readonly property real _spacing: _column && _column.spacing !== undefined ? _column.spacing : 0
    width: _column ? _column.width : 0
    height: _column ? Math.max(0, (_column.height - _spacing * (_count - 1)) / _count) : 0
    // As wide as the text at full size, never wider than the element: a longer text shrinks to fit. The
    // text's own layout gives its width, so a new delta is laid out once.
    label_width: Math.min(width, Math.ceil(value_text.contentWidth))

    Item {
        id: bar_area
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: parent.height * 0.6
        Rectangle {
            objectName: "timedelta_bar"
            x: element.bar_x
            width: element.bar_width
            height: parent.height
            color: element.color
        }
    }

    Rectangle {
        objectName: "timedelta_label"
        anchors.centerIn: parent
        width: element.label_width
        height: element.height * 0.8
        radius: 0.2 * height
        color: element.color
        // Drawn smaller about its centre when wider than the element (a font size fitted to the width
        // would lay the text out several times for every new delta).
        Text {
            id: value_text
            objectName: "timedelta_value"
            anchors.centerIn: parent
            text: element.formatted_delta
            textFormat: Text.PlainText
            font.family: "Roboto"
            font.bold: true
            font.pixelSize: Math.max(1, parent.height)
            color: "black"
            scale: contentWidth > parent.width && parent.width > 0 ? parent.width / contentWidth : 1
        }
    }
}

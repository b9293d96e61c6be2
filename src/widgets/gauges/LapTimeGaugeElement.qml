import QtQuick
import QtQuick.Controls
import Velquist

// One lap's read-out: a rounded background, the time (shrunk to fit its width) and, in the multi-lap
// view, the lap's title under it.
LapTimeGaugeElementBase {
    id: element
    readonly property var _column: parent
    readonly property int _count: _column ? Math.max(1, _column.children.length) : 1
    readonly property real _spacing: _column && _column.spacing !== undefined ? _column.spacing : 0
    width: _column ? _column.width : 0
    height: _column ? Math.max(0, (_column.height - _spacing * (_count - 1)) / _count) : 0

    // The share of the height the value takes: all of it alone, 70 % over a title, half by default.
    readonly property real _value_share: simple_view === true ? 1.0 : simple_view === false ? 0.7 : 0.5

    Rectangle {
        anchors.fill: parent
        radius: element.radius
        color: element.active_color
    }

    Column {
        anchors.centerIn: parent
        width: Math.max(0, element.width - Metrics.dp(40))
        height: element.height
        leftPadding: Metrics.dp(5)
        rightPadding: Metrics.dp(5)

        AutoShrinkFieldLabel {
            objectName: "laptime_value"
            width: parent.width - Metrics.dp(10)
            height: element.height * element._value_share
            text: element.formatted_value
            font.bold: true
            font.pixelSize: Math.max(1, height * element.value_height_pct)
            color: element.label_color
            horizontalAlignment: element.value_align === "left" ? Text.AlignLeft
                               : element.value_align === "right" ? Text.AlignRight : Text.AlignHCenter
        }
        FieldLabel {
            objectName: "laptime_element_title"
            width: parent.width - Metrics.dp(10)
            height: element.height * (1 - element._value_share)
            visible: element.simple_view !== true
            text: element.title
            font.pixelSize: Math.max(1, Math.min(Metrics.dp(20), 0.9 * height))
            horizontalAlignment: Text.AlignHCenter
        }
    }
}

import QtQuick
import Velquist

// The heat chart gauge: one colour band per channel and lap stacked top to bottom, the read-out box
// beside the cursor, and the input that moves the cursor (no zoom, no pan).
HeatChartGaugeBase {
    id: gauge
    property real marker_box_width: box.width
    property real marker_box_height: box.height

    Column {
        id: stack
        objectName: "heat_chart_bands"
        anchors.fill: parent
        Repeater {
            model: gauge.bands
            delegate: HeatBandItem {
                band: modelData
                width: stack.width
                height: gauge.bands.length > 0 ? stack.height / gauge.bands.length : 0
                Text {
                    anchors.left: parent.left
                    anchors.leftMargin: Metrics.dp(4)
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.channel
                    color: "white"
                    font.bold: true
                    style: Text.Outline
                    styleColor: "black"
                    horizontalAlignment: Text.AlignLeft
                }
            }
        }
    }

    Rectangle {
        id: box
        objectName: "heat_chart_marker_box"
        x: gauge.marker_box_pos.x
        y: gauge.marker_box_pos.y
        width: rows.implicitWidth
        height: rows.implicitHeight
        visible: rows.children.length > 1
        color: ColorScheme.widgetBackgroundTranslucent
        Column {
            id: rows
            Repeater {
                model: gauge.marker_values
                delegate: Row {
                    layoutDirection: gauge.marker_values.right_side ? Qt.RightToLeft : Qt.LeftToRight
                    Text {
                        text: model.name
                        color: model.color
                        font.pixelSize: Metrics.dp(15)
                        horizontalAlignment: gauge.marker_values.right_side ? Text.AlignLeft : Text.AlignRight
                    }
                    Text {
                        text: model.value
                        color: model.color
                        font.pixelSize: Metrics.dp(15)
                        font.bold: true
                    }
                }
            }
        }
    }

    MouseArea {
        objectName: "heat_chart_input"
        anchors.fill: parent
        hoverEnabled: true
        enabled: !gauge.is_dragging
        // Fingers are the touch area's: the mouse it synthesizes from them moves nothing here.
        onPositionChanged: (mouse) => { if (touch._count === 0) gauge.user_move(mouse.x, mouse.y) }
    }

    // One finger moves the cursor; two fingers do nothing.
    MultiPointTouchArea {
        id: touch
        objectName: "heat_chart_touch"
        anchors.fill: parent
        mouseEnabled: false
        enabled: !gauge.is_dragging
        maximumTouchPoints: 2
        property int _count: 0
        function _down(pts) {
            var down = []
            for (var i = 0; i < pts.length; ++i)
                if (pts[i].pressed) down.push(pts[i])
            return down
        }
        onTouchUpdated: (points) => {
            var down = _down(points)
            if (down.length !== _count) {
                _count = down.length
                return
            }
            if (down.length === 1) gauge.user_move(down[0].x, down[0].y)
        }
    }
}

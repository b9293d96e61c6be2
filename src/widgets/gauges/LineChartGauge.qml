import QtQuick
import Velquist

// The line chart gauge: the chart, the read-out box beside the cursor, and the input that moves the
// cursor, zooms and pans.
LineChartGaugeBase {
    id: gauge
    chart: graph
    property real marker_box_width: box.width
    property real marker_box_height: box.height
    // Rows come and go after the box was placed: placed again at its new size, it stays inside.
    onMarker_box_widthChanged: replace_marker_box()
    onMarker_box_heightChanged: replace_marker_box()

    Graph {
        id: graph
        objectName: "line_chart_graph"
        anchors.fill: parent
        // Below the option buttons: no trace runs under the axis toggle and the x read-out.
        anchors.topMargin: gauge.plot_top
        background_color: "transparent"
        tick_color: ColorScheme.mediumBackground
        border_color: ColorScheme.mediumBackground
        label_options: ({"color": Qt.rgba(0.7, 0.7, 0.7, 1), "bold": true})
    }

    // Why the chart is empty: the laps lack the channels it plots.
    Text {
        objectName: "line_chart_missing_notice"
        anchors.centerIn: parent
        width: parent.width - Metrics.dp(20)
        height: Math.min(parent.height, Metrics.dp(60))
        visible: text.length > 0
        text: gauge.missing_notice
        textFormat: Text.PlainText
        color: Qt.rgba(0.7, 0.7, 0.7, 1)
        font.pixelSize: Metrics.dp(20)
        fontSizeMode: Text.Fit
        minimumPixelSize: Metrics.dp(9)
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    Rectangle {
        id: box
        objectName: "line_chart_marker_box"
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
                        objectName: "marker_row_name"
                        text: model.name
                        color: model.color
                        font.pixelSize: Metrics.dp(15)
                        horizontalAlignment: gauge.marker_values.right_side ? Text.AlignLeft : Text.AlignRight
                    }
                    Text {
                        objectName: "marker_row_value"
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
        objectName: "line_chart_input"
        anchors.fill: parent
        hoverEnabled: true
        enabled: !gauge.is_dragging
        onPositionChanged: (mouse) => {
            if (pressed) gauge.pan_to(mouse.x)
            else gauge.user_move(mouse.x, mouse.y)
        }
        onReleased: gauge.pan_end()
        onWheel: (wheel) => gauge.wheel_step(wheel.angleDelta.y > 0)
    }

    // Fingers: one moves the cursor, two pinch, three pan.
    MultiPointTouchArea {
        objectName: "line_chart_touch"
        anchors.fill: parent
        mouseEnabled: false
        enabled: !gauge.is_dragging
        maximumTouchPoints: 3
        property int _count: 0
        function _distance(pts) { return Math.hypot(pts[0].x - pts[1].x, pts[0].y - pts[1].y) }
        // touchPoints is a QML list, not a JS array: collect the pressed ones by index.
        function _down(pts) {
            var down = []
            for (var i = 0; i < pts.length; ++i)
                if (pts[i].pressed) down.push(pts[i])
            return down
        }
        // touchUpdated carries every finger down (the declared touchPoints list is empty): a change of
        // the count starts a gesture, a move continues it.
        onTouchUpdated: (points) => {
            var down = _down(points)
            if (down.length !== _count) {
                if (down.length < _count) gauge.pan_end()
                _count = down.length
                if (_count === 2) gauge.pinch_start(_distance(down))
                return
            }
            if (down.length === 1) gauge.user_move(down[0].x, down[0].y)
            else if (down.length === 2) gauge.pinch_move(_distance(down), (down[0].x + down[1].x) / 2)
            else if (down.length === 3) gauge.pan_to((down[0].x + down[1].x + down[2].x) / 3)
        }
    }
}

import QtQuick
import Velquist

// One lap's read-out: a rounded background (colour, tinted picture), the value in the middle, the edge
// labels, and the outline on top, broken behind the edge labels.
DigitalGaugeElementBase {
    id: element
    readonly property var _grid: parent
    readonly property int _cols: _grid && _grid.columns > 0 ? _grid.columns : 1
    readonly property int _rows: _grid && _grid.rows > 0 ? _grid.rows : 1
    readonly property real _spacing: _grid && _grid.spacing !== undefined ? _grid.spacing : 0
    width: _grid ? Math.max(0, (_grid.width - _spacing * (_cols - 1)) / _cols) : 0
    height: _grid ? Math.max(0, (_grid.height - _spacing * (_rows - 1)) / _rows) : 0

    // The padding the scaled labels keep from the element's sides.
    readonly property real _max_label_width: Math.max(1, width - 5 * outline_thickness)

    Rectangle {
        objectName: "digital_background"
        anchors.fill: parent
        radius: element.corner_radius
        color: element.fill_color
        clip: element.background_source.length > 0
        Image {
            anchors.fill: parent
            visible: element.background_source.length > 0
            source: element.background_source
            fillMode: Image.Stretch
            smooth: true
        }
    }

    // A compact label: tight to its text, scaled down about its centre when wider than the element.
    component EdgeLabel: Row {
        property string name_text
        property string unit_text
        readonly property real text_width: implicitWidth
        visible: name_text.length + unit_text.length > 0
        scale: text_width > element._max_label_width ? element._max_label_width / text_width : 1
        Text {
            text: parent.name_text
            visible: text.length > 0
            color: element.name_color
            font.pixelSize: Math.max(1, element.name_font_size)
        }
        Text {
            text: parent.unit_text
            visible: text.length > 0
            color: element.unit_color
            font.pixelSize: Math.max(1, element.unit_font_size)
            anchors.baseline: parent.children[0].visible ? parent.children[0].baseline : undefined
        }
    }

    Text {
        id: value_label
        objectName: "digital_value"
        anchors.centerIn: parent
        text: element.value_text
        color: element.value_color
        font.pixelSize: Math.max(1, element.value_font_size)
        scale: implicitWidth > element._max_label_width ? element._max_label_width / implicitWidth : 1
    }

    EdgeLabel {
        id: top_label
        objectName: "digital_top_label"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        name_text: element.top_name
        unit_text: element.top_unit
    }

    EdgeLabel {
        id: bottom_label
        objectName: "digital_bottom_label"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        name_text: element.bottom_name
        unit_text: element.bottom_unit
    }

    Loader {
        objectName: "digital_outline_loader"
        anchors.fill: parent
        active: element.outline_shown
        sourceComponent: Canvas {
            id: outline
            objectName: "digital_outline"
            readonly property rect top_clip: element.clip_rect(true, top_label.x + top_label.width / 2,
                                                               top_label.visible ? top_label.text_width : 0)
            readonly property rect bottom_clip: element.clip_rect(false, bottom_label.x + bottom_label.width / 2,
                                                                  bottom_label.visible ? bottom_label.text_width : 0)
            readonly property var _inputs: [element.outline_draw_color, top_clip, bottom_clip, width, height,
                                            element.corner_radius, element.outline_thickness]
            on_InputsChanged: redraw.restart()
            // Changes are gathered for 1/120 s.
            Timer { id: redraw; interval: 8; onTriggered: outline.requestPaint() }
            onPaint: {
                var ctx = getContext("2d")
                ctx.reset()
                var t = element.outline_thickness
                var r = Math.max(0, element.corner_radius - t)
                var x = t, y = t, w = width - 2 * t, h = height - 2 * t
                ctx.strokeStyle = element.outline_draw_color
                ctx.lineWidth = 2 * t
                ctx.beginPath()
                ctx.roundedRect(x, y, w, h, r, r)
                ctx.stroke()
                // The canvas holds only the outline: clearing keeps what lies outside both clip rectangles.
                if (top_clip.width > 0) ctx.clearRect(top_clip.x, top_clip.y, top_clip.width, top_clip.height)
                if (bottom_clip.width > 0) ctx.clearRect(bottom_clip.x, bottom_clip.y, bottom_clip.width, bottom_clip.height)
            }
        }
    }
}

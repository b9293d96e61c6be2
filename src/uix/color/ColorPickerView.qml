// The colour picker: a preview of the colour over red, green, blue and alpha sliders, beside (or, below
// 400 dp of width, above) a grid of twenty preset colours. It has no buttons of its own: callers put it
// in a dialog and read color_selected when the user confirms.
import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import Velquist

Item {
    id: root
    // RGBA, four numbers from 0 to 1.
    property var color_selected: [1, 1, 1, 1]
    readonly property bool vertical: width < Metrics.dp(400)

    // A slider rewrites one component; the preview and the other sliders follow.
    function set_component(index, value) {
        const c = color_selected.slice()
        c[index] = value
        color_selected = c
    }
    // Component x 255 with the fraction dropped (a hair added against 0.99999 results of the division).
    function _byte(v) { return Math.floor(Number(v) * 255 + 1e-9) }
    // The sliders and the grid follow the colour (set, not bound: their own changes would end a binding).
    function _sync() {
        for (let i = 0; i < 4; ++i) {
            const row = sliders.itemAt(i)
            if (row && row.value !== _byte(color_selected[i]))
                row.value = _byte(color_selected[i])
        }
        if (grid.color_selected !== color_selected)
            grid.color_selected = color_selected
    }
    onColor_selectedChanged: _sync()
    Component.onCompleted: _sync()

    GridLayout {
        id: body
        objectName: "body"
        anchors.fill: parent
        anchors.margins: Metrics.dp(20)
        columns: root.vertical ? 1 : 2
        rowSpacing: Metrics.dp(20)
        columnSpacing: Metrics.dp(20)

        ColumnLayout {
            id: preview_part
            objectName: "preview_part"
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            Item {
                id: preview_area
                Layout.fillWidth: true
                Layout.fillHeight: true
                readonly property real side: 0.86 * Math.min(width, height)
                readonly property bool clear: Number(root.color_selected[3]) === 0

                Rectangle {
                    id: preview
                    objectName: "preview"
                    anchors.centerIn: parent
                    width: preview_area.side
                    height: preview_area.side
                    radius: Metrics.dp(10)
                    antialiasing: true
                    color: Qt.rgba(root.color_selected[0], root.color_selected[1], root.color_selected[2],
                                   root.color_selected[3])
                }
                // A colour without alpha: a red outline and a red diagonal.
                Rectangle {
                    objectName: "preview_outline"
                    anchors.fill: preview
                    visible: preview_area.clear
                    color: "transparent"
                    radius: Metrics.dp(10)
                    antialiasing: true
                    border.width: Metrics.dp(2)
                    border.color: "red"
                }
                Shape {
                    objectName: "preview_diagonal"
                    anchors.fill: preview
                    visible: preview_area.clear
                    antialiasing: true
                    ShapePath {
                        strokeColor: "red"
                        strokeWidth: 2
                        fillColor: "transparent"
                        startX: Metrics.dp(3); startY: preview.height - Metrics.dp(3)
                        PathLine { x: preview.width - Metrics.dp(3); y: Metrics.dp(3) }
                    }
                }
            }
            ColumnLayout {
                objectName: "sliders"
                Layout.fillWidth: true
                spacing: 0
                Repeater {
                    id: sliders
                    model: ["R:", "G:", "B:", "A:"]
                    SliderInputControl {
                        required property string modelData
                        required property int index
                        objectName: "slider_" + modelData.charAt(0)
                        Layout.fillWidth: true
                        Layout.preferredHeight: Metrics.dp(40)
                        text: modelData
                        min_value: 0
                        max_value: 255
                        slider_step: 1
                        size_hints_x: [null, 0.55, 0.2]
                        onValueChanged: {
                            if (root._byte(root.color_selected[index]) !== Math.trunc(value))
                                root.set_component(index, value / 255)
                        }
                    }
                }
            }
        }
        ColorGrid {
            id: grid
            objectName: "grid"
            Layout.alignment: Qt.AlignCenter
            Layout.fillWidth: root.vertical
            Layout.fillHeight: !root.vertical
            Layout.preferredWidth: root.vertical ? -1 : Math.min(body.width * 0.4, body.height * 0.8)
            Layout.preferredHeight: root.vertical ? Math.min(body.height * 0.45, body.width * 1.25) : -1
            onPicked: root.color_selected = color_selected
        }
    }
}

import QtQuick
import QtQuick.Shapes
import Velquist

// A freeform frame: its background, the cell (added by the page) and the four corner handles in front.
FreeScatterBase {
    id: frame
    Rectangle {
        objectName: "frame_background"
        anchors.fill: parent
        z: -1
        color: Qt.rgba(0.075, 0.075, 0.075, frame.background_alpha)
    }
    Repeater {
        model: frame.corner_triangles
        Shape {
            objectName: "drag_corner_" + ["tl", "tr", "bl", "br"][index]
            z: 10
            anchors.fill: parent
            opacity: frame.handle_alpha
            ShapePath {
                strokeWidth: -1
                fillColor: Qt.rgba(0.5, 0.5, 0.5, frame.background_alpha)
                PathPolyline { path: modelData.concat([modelData[0]]) }
            }
        }
    }
}

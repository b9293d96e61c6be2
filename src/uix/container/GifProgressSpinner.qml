// The loading indicator of the lists and the cloud views: a turning arc, 75 dp square, centred in its
// parent. spinning false stops it and hides it.
import QtQuick
import QtQuick.Shapes
import Velquist

Item {
    id: spinner
    property bool spinning: true
    property color color: "white"
    // Degrees per frame at 30 frames a second.
    readonly property real frame_delay: 1 / 30

    function start_spinning() { spinning = true }
    function stop_spinning() { spinning = false }

    width: Metrics.dp(75)
    height: Metrics.dp(75)
    anchors.centerIn: parent
    opacity: spinning ? 1 : 0

    Shape {
        id: arc
        anchors.fill: parent
        anchors.margins: width * 0.08
        ShapePath {
            strokeColor: spinner.color
            strokeWidth: Math.max(2, arc.width * 0.1)
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: arc.width / 2
                centerY: arc.height / 2
                radiusX: (arc.width - arc.width * 0.1) / 2
                radiusY: radiusX
                startAngle: 0
                sweepAngle: 270
            }
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: spinner.spinning && spinner.visible
        }
    }
}

// The loading indicator of the lists and the cloud views: a turning arc, 75 dp square, centred in its
// parent. spinning false stops it and hides it.
import QtQuick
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

    Canvas {
        id: arc
        anchors.fill: parent
        anchors.margins: width * 0.08
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.lineWidth = Math.max(2, width * 0.1)
            ctx.lineCap = "round"
            ctx.strokeStyle = spinner.color
            const r = (Math.min(width, height) - ctx.lineWidth) / 2
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, r, 0, Math.PI * 1.5)
            ctx.stroke()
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

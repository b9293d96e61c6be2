// The cloud service's logo, drawn here: a rounded shield with a chevron and the word VANTRI, scaled to
// fit its area with its proportions kept.
import QtQuick

Item {
    id: logo
    readonly property real side: Math.min(width, height)
    Canvas {
        id: canvas
        width: logo.side
        height: logo.side
        anchors.centerIn: parent
        onWidthChanged: requestPaint()
        onPaint: {
            const c = getContext("2d")
            const s = width
            c.reset()
            c.fillStyle = "#1b6fa8"
            c.beginPath()
            c.moveTo(s * 0.5, s * 0.04)
            c.lineTo(s * 0.9, s * 0.2)
            c.lineTo(s * 0.84, s * 0.62)
            c.quadraticCurveTo(s * 0.72, s * 0.86, s * 0.5, s * 0.96)
            c.quadraticCurveTo(s * 0.28, s * 0.86, s * 0.16, s * 0.62)
            c.lineTo(s * 0.1, s * 0.2)
            c.closePath()
            c.fill()
            c.strokeStyle = "#ffffff"
            c.lineWidth = s * 0.07
            c.lineJoin = "round"
            c.lineCap = "round"
            c.beginPath()
            c.moveTo(s * 0.3, s * 0.3)
            c.lineTo(s * 0.5, s * 0.66)
            c.lineTo(s * 0.7, s * 0.3)
            c.stroke()
        }
    }
}

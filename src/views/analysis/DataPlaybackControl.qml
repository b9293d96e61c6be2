import QtQuick
import QtQuick.Controls.Material
import Velquist

// Stand-in for the lap playback bar (the issue "Video gauge, lap playback, gauge settings tabs…"
// replaces it): a thin bar that says how many laps it would play.
DataPlaybackControlBase {
    id: bar
    height: Metrics.dp(30)
    Rectangle {
        anchors.fill: parent
        color: "#202020"
        opacity: 0.85
    }
    Text {
        objectName: "playback_label"
        anchors.centerIn: parent
        color: "#b0b0b0"
        font.pixelSize: Metrics.dp(12)
        text: "Lap playback: " + bar.lap_count + (bar.lap_count === 1 ? " lap" : " laps")
    }
}

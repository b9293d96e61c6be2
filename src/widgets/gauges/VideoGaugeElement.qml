import QtQuick
import Velquist

// One video of the video gauge: the footage, a strip in the lap's colour along its bottom, and a black
// cover reading "No video" while the lap position has no footage.
VideoGaugeElementBase {
    id: element
    video: player

    VideoGaugeVideo {
        id: player
        objectName: "video"
        anchors.fill: parent
        volume: 0
    }
    Rectangle {
        objectName: "lap_strip"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: Metrics.dp(10)
        color: element.lap_color
    }
    Rectangle {
        objectName: "video_cover"
        anchors.fill: parent
        color: "black"
        opacity: element.video_available && element.initialization_completed ? 0 : 1
        Text {
            objectName: "no_video_label"
            anchors.centerIn: parent
            visible: !element.video_available
            text: "No video"
            color: "white"
            font.pixelSize: Metrics.dp(22)
        }
    }
}

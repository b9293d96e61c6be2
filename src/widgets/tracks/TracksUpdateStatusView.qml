import QtQuick
import QtQuick.Controls
import Velquist

// The catalogue update's progress bar with its message beneath.
Column {
    id: root
    property real percent: 0
    property string message: ""
    spacing: Metrics.dp(10)
    ProgressBar {
        objectName: "tracks_update_progress"
        width: root.width
        from: 0
        to: 100
        value: root.percent
    }
    Label {
        objectName: "tracks_update_message"
        width: root.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: root.message
    }
}

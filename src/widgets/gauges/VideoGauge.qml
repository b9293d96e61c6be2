import QtQuick
import Velquist

// The video gauge: up to four videos in a 2 x 2 grid, "No video loaded" while there is none.
VideoGaugeBase {
    id: gauge
    grid: video_grid

    Grid {
        id: video_grid
        objectName: "video_grid"
        anchors.fill: parent
        columns: 2
        rows: 2
        readonly property int shown: gauge.element_count
        // One video fills the gauge; more share it in halves.
        onChildrenChanged: layout_children()
        onWidthChanged: layout_children()
        onHeightChanged: layout_children()
        function layout_children() {
            const n = children.length
            const cols = n > 1 ? 2 : 1
            const rows_used = n > 2 ? 2 : 1
            for (let i = 0; i < n; ++i) {
                children[i].width = width / cols
                children[i].height = height / rows_used
            }
        }
    }
    Text {
        objectName: "no_video_loaded"
        anchors.centerIn: parent
        visible: gauge.element_count === 0
        text: "No video loaded"
        color: "white"
        font.pixelSize: Metrics.dp(22)
    }
}

import QtQuick
import Velquist

// One lap's car: a square centred in the panel holding the car's shadow and, over it, the left corners,
// the car body and the right corners in widths 2 : 3 : 2.
OverviewPanelBase {
    id: panel
    Item {
        id: square
        readonly property real side: Math.min(panel.width, panel.height)
        width: side
        height: side
        anchors.centerIn: parent
        OverviewPicture {
            anchors.fill: parent
            source: "car_shadow.png"
            color: Qt.rgba(0.2, 0.2, 0.2, 1)
        }
        Row {
            id: row
            anchors.fill: parent
            anchors.topMargin: Metrics.dp(5)
            anchors.bottomMargin: Metrics.dp(5)
            readonly property real unit: width / 7
            Column {
                width: row.unit * 2
                height: row.height
                spacing: Metrics.dp(10)
                HeatmapCornerLeft { objectName: "corner_LF"; width: parent.width; height: (parent.height - parent.spacing) / 2 }
                HeatmapCornerLeft { objectName: "corner_LR"; width: parent.width; height: (parent.height - parent.spacing) / 2 }
            }
            FrontEngineRearDriveOverview { width: row.unit * 3; height: row.height }
            Column {
                width: row.unit * 2
                height: row.height
                spacing: Metrics.dp(10)
                HeatmapCornerRight { objectName: "corner_RF"; width: parent.width; height: (parent.height - parent.spacing) / 2 }
                HeatmapCornerRight { objectName: "corner_RR"; width: parent.width; height: (parent.height - parent.spacing) / 2 }
            }
        }
    }
}

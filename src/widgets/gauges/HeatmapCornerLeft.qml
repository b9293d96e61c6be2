import QtQuick
import Velquist

// A left wheel corner: the tyre, then the brake towards the car's centre.
HeatmapCornerBase {
    id: corner
    left_side: true
    HeatmapCornerBody { anchors.fill: parent; corner: corner }
}

import QtQuick
import Velquist

// A right wheel corner: the brake towards the car's centre, then the tyre.
HeatmapCornerBase {
    id: corner
    left_side: false
    HeatmapCornerBody { anchors.fill: parent; corner: corner }
}

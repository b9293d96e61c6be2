import QtQuick
import Velquist

// The tyre pressure above its units, black and bold, while the corner shows a pressure.
Column {
    id: label
    property HeatmapCornerBase corner: null
    readonly property bool shown: corner !== null && corner.tire_pressure_enabled
    OverviewFieldLabel {
        objectName: "pressure_value"
        width: label.width
        height: label.height / 2
        font.pixelSize: Math.max(1, height * 0.9)
        horizontalAlignment: Text.AlignHCenter
        text: label.shown ? label.corner.pressure_value : ""
    }
    OverviewFieldLabel {
        objectName: "pressure_units"
        width: label.width
        height: label.height / 2
        font.pixelSize: Math.max(1, height * 0.9)
        horizontalAlignment: Text.AlignHCenter
        text: label.shown ? label.corner.pressure_units : ""
    }
}

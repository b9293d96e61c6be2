import QtQuick
import Velquist

// The line chart and heat chart gauges' axis toggle on the host's option bar: a clock while the axis is
// time, an arrow while it is distance. A press switches the axis.
GaugeIconButton {
    property var gauge: null
    // The host's bar leaves the width to the button.
    readonly property real option_width: Metrics.dp(30)
    width: option_width
    text: gauge && gauge.distance_mode ? "\uf30b" : "\uf017"
    onReleased: if (gauge) gauge.toggle_mode()
}

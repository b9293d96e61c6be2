import QtQuick
import Velquist

// The linear gauge: its bars as the gauge paints them, never smaller than 50 x 50.
LinearGaugeBase {
    id: gauge

    LinearGaugeCanvas {
        objectName: "linear_canvas"
        width: Math.max(50, gauge.width)
        height: Math.max(50, gauge.height)
        gauge: gauge
    }
}

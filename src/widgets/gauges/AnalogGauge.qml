import QtQuick
import Velquist

// The analog gauge: the dial the gauge paints, never smaller than 50 x 50.
AnalogGaugeBase {
    id: gauge

    AnalogDial {
        objectName: "analog_dial"
        width: Math.max(50, gauge.width)
        height: Math.max(50, gauge.height)
        gauge: gauge
    }
}

import QtQuick
import Velquist

// The brake block drawing.
BrakeHeatGaugeBase {}

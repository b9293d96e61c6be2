import QtQuick
import Velquist

// The zoned tyre drawing.
TireHeatGaugeBase {}

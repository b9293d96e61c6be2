import QtQuick
import Velquist

// The x read-out beside the axis toggle: the cursor's time or distance. A press switches the axis too.
ChartLabelButton {
    property var gauge: null
    readonly property real option_width: Metrics.dp(60)
    width: option_width
    text: gauge ? gauge.x_text : ""
    // Material's "Body1".
    font.family: "Roboto"
    font.pixelSize: Metrics.sp(16)
    onReleased: if (gauge) gauge.toggle_mode()
}

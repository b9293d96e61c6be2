import QtQuick
import QtQuick.Controls
import Velquist

// The raw channels gauge: one column per lap, side by side, clear of the host's controls over the gauge,
// and a warning over them.
RawChannelsGaugeBase {
    id: gauge
    element_container: row

    Row {
        id: row
        objectName: "raw_channels_row"
        anchors.fill: parent
        anchors.leftMargin: gauge.clear_left
        anchors.rightMargin: gauge.clear_right
        anchors.topMargin: gauge.clear_top
        spacing: Metrics.dp(5)
    }

    Label {
        objectName: "raw_channels_warning"
        anchors.centerIn: parent
        width: Math.max(0, gauge.width - Metrics.dp(45))
        text: gauge.warning_message
        visible: text.length > 0
        color: ColorScheme.darkPrimaryText
        font.pixelSize: Metrics.dp(40)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
    }
}

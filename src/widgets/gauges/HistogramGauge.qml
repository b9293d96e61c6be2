import QtQuick
import Velquist

// The histogram gauge: a translucent black backdrop, the laps' bars (built by the gauge) and the title.
HistogramGaugeBase {
    id: gauge

    Rectangle {
        anchors.fill: parent
        z: -1
        color: Qt.rgba(0, 0, 0, 0.5)
    }

    Text {
        objectName: "histogram_title"
        z: 1
        anchors.bottom: parent.bottom
        width: parent.width
        height: parent.height * 0.1
        text: gauge.title
        textFormat: Text.PlainText
        color: "white"
        style: Text.Outline
        styleColor: "black"
        font.pixelSize: Math.max(1, Math.min(Metrics.dp(20), 0.95 * height))
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}

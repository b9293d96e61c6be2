import QtQuick
import Velquist

// The track map gauge: the map (built by the gauge below everything), the generic track picture while no
// venue is known, the venue's name at the bottom and the heat legend at the right.
TrackMapGaugeBase {
    id: gauge

    Image {
        objectName: "track_map_generic"
        visible: !gauge.has_track && !gauge.unknown_track
        anchors.centerIn: parent
        width: gauge.width / 2
        height: gauge.height / 2
        source: gauge.generic_image
        fillMode: Image.PreserveAspectFit
        mipmap: true
        // The picture is white: tinted to a faint grey.
        opacity: 0.3
    }

    Text {
        objectName: "track_map_title"
        anchors.bottom: parent.bottom
        width: parent.width
        height: parent.height * 0.1
        text: gauge.title
        textFormat: Text.PlainText
        color: Qt.rgba(0.5, 0.5, 0.5, 1)
        style: Text.Outline
        styleColor: "black"
        font.pixelSize: Math.max(1, Math.min(Metrics.dp(20), 0.95 * height))
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    Column {
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: Metrics.dp(180)
        height: Metrics.dp(100)
        HeatLegend {
            objectName: "track_map_legend"
            visible: gauge.has_heat
            width: parent.width
            height: Metrics.dp(100) - Metrics.dp(30)
            title: gauge.heat_title
            min_value: gauge.heat_min
            max_value: gauge.heat_max
        }
        Item { width: parent.width; height: Metrics.dp(30) }
    }
}

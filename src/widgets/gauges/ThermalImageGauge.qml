import QtQuick
import Velquist

// The thermal image gauge: one image per lap side by side over a half-transparent black ground, the heat
// legend at the right edge.
ThermalImageGaugeBase {
    id: gauge
    image_area: area

    Rectangle { anchors.fill: parent; color: Qt.rgba(0, 0, 0, 0.5) }
    Item {
        id: area
        objectName: "thermal_image_area"
        anchors.fill: parent
        onChildrenChanged: layout_views()
        onWidthChanged: layout_views()
        onHeightChanged: layout_views()
        function layout_views() {
            const n = children.length
            for (let i = 0; i < n; ++i) {
                children[i].x = i * width / n
                children[i].width = width / n
                children[i].height = height
            }
        }
    }
    Item {
        anchors.right: parent.right
        anchors.rightMargin: Metrics.dp(30)
        anchors.verticalCenter: parent.verticalCenter
        width: Metrics.dp(180)
        height: Metrics.dp(100)
        HeatLegend {
            objectName: "thermal_legend"
            anchors.fill: parent
            min_value: gauge.min_value
            max_value: gauge.max_value
            opacity: gauge.show_thermal_scale ? 1 : 0
            enabled: gauge.show_thermal_scale
        }
    }
}

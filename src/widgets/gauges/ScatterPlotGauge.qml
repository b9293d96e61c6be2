import QtQuick
import Velquist

// The scatter plot gauge: the plot area (grid and dots in one layer), the axis labels, the heat legend
// and the note naming channels without data.
ScatterPlotGaugeBase {
    id: gauge

    Rectangle {
        id: area
        objectName: "scatter_plot_area"
        x: gauge.plot_area.x
        y: gauge.plot_area.y
        width: gauge.plot_area.width
        height: gauge.plot_area.height
        color: Qt.rgba(0, 0, 0, 0.5)

        ScatterDotsLayer {
            id: dots
            objectName: "scatter_plot_dots"
            anchors.fill: parent
            gauge: gauge
        }

        Text {
            objectName: "scatter_plot_x_label"
            anchors.bottom: parent.bottom
            anchors.horizontalCenter: parent.horizontalCenter
            height: Metrics.dp(20)
            text: gauge.x_axis_label
            color: "white"
            style: Text.Outline
            styleColor: "black"
            font.pixelSize: Math.min(Metrics.dp(20), 0.95 * height)
            verticalAlignment: Text.AlignVCenter
        }

        Item {
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: Metrics.dp(20)
            Text {
                objectName: "scatter_plot_y_label"
                anchors.centerIn: parent
                width: Metrics.dp(100)
                height: parent.width
                text: gauge.y_axis_label
                color: "white"
                style: Text.Outline
                styleColor: "black"
                font.pixelSize: Math.min(Metrics.dp(20), 0.95 * parent.width)
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                rotation: -90
            }
        }

        Column {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: Metrics.dp(180)
            HeatLegend {
                objectName: "scatter_plot_legend"
                visible: gauge.has_heat
                width: parent.width
                height: Metrics.dp(100)
                title: gauge.heat_title
                min_value: gauge.heat_min
                max_value: gauge.heat_max
            }
            Item { width: parent.width; height: Metrics.dp(30) }
        }
    }

    Text {
        objectName: "scatter_plot_note"
        anchors.centerIn: parent
        text: gauge.gauge_note
        color: "white"
        style: Text.Outline
        styleColor: "black"
    }
}

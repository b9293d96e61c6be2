import QtQuick
import Velquist

// The heat legend: maximum, title and minimum right-aligned beside the colour bar.
HeatLegendBase {
    id: legend
    implicitWidth: texts.implicitWidth + Metrics.dp(10) + Metrics.dp(20)

    Item {
        id: texts
        anchors.left: parent.left
        anchors.right: bar.left
        anchors.rightMargin: Metrics.dp(10)
        height: parent.height
        implicitWidth: Math.max(maxLabel.implicitWidth, titleLabel.implicitWidth, minLabel.implicitWidth)

        Text {
            id: maxLabel
            objectName: "heat_legend_max"
            anchors.top: parent.top
            width: parent.width
            height: Metrics.dp(20)
            text: legend.max_text
            color: "white"
            style: Text.Outline
            styleColor: "black"
            horizontalAlignment: Text.AlignRight
            verticalAlignment: Text.AlignVCenter
        }
        Text {
            id: titleLabel
            objectName: "heat_legend_title"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            text: legend.title
            color: "white"
            style: Text.Outline
            styleColor: "black"
            horizontalAlignment: Text.AlignRight
            elide: Text.ElideLeft
        }
        Text {
            id: minLabel
            objectName: "heat_legend_min"
            anchors.bottom: parent.bottom
            width: parent.width
            height: Metrics.dp(20)
            text: legend.min_text
            color: "white"
            style: Text.Outline
            styleColor: "black"
            horizontalAlignment: Text.AlignRight
            verticalAlignment: Text.AlignVCenter
        }
    }

    HeatLegendBar {
        id: bar
        objectName: "heat_legend_bar"
        anchors.right: parent.right
        width: Metrics.dp(20)
        height: parent.height
    }
}

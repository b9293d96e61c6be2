import QtQuick
import QtQuick.Controls
import Velquist

// The lap time gauge: the read-outs stacked over the whole height but the title bar, a "No Data" warning
// over them, and the title bar naming the channel shown.
LapTimeGaugeBase {
    id: gauge
    element_container: readouts

    Item {
        id: area
        anchors { left: parent.left; right: parent.right; top: parent.top; bottom: title_bar.top }

        Column {
            id: readouts
            objectName: "laptime_readouts"
            anchors.fill: parent
            spacing: Metrics.dp(10)
        }

        Label {
            objectName: "laptime_warning"
            anchors.centerIn: parent
            width: gauge.width - Metrics.dp(45)
            height: parent.height
            visible: text.length > 0
            text: gauge.warning_message
            color: ColorScheme.darkPrimaryText
            font.pixelSize: Math.max(1, height / 2)
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            fontSizeMode: Text.HorizontalFit
        }
    }

    Item {
        id: title_bar
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: Metrics.dp(25)
        Label {
            objectName: "laptime_title"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            width: gauge.width - Metrics.dp(40)
            text: gauge.title
            color: "white"
            font.pixelSize: Metrics.dp(20)
            verticalAlignment: Text.AlignTop
            horizontalAlignment: gauge.value_align === "left" ? Text.AlignLeft
                               : gauge.value_align === "right" ? Text.AlignRight : Text.AlignHCenter
        }
    }
}

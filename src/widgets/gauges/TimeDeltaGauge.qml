import QtQuick
import QtQuick.Controls
import Velquist

// The time delta gauge: its elements stacked between two empty strips (5 % above, 6 % below), with a
// "No Data" warning over them.
TimeDeltaGaugeBase {
    id: gauge
    element_container: deltas

    Item {
        id: area
        anchors { left: parent.left; right: parent.right; top: parent.top }
        anchors.topMargin: gauge.height * 0.05
        height: gauge.height * (1 - 0.05 - 0.06)

        Column {
            id: deltas
            objectName: "timedelta_elements"
            anchors.fill: parent
            spacing: Metrics.dp(10)
        }

        Label {
            objectName: "timedelta_warning"
            anchors.centerIn: parent
            width: gauge.width - Metrics.dp(45)
            visible: text.length > 0
            text: gauge.warning_message
            color: ColorScheme.darkPrimaryText
            font.pixelSize: Metrics.dp(40)
            horizontalAlignment: Text.AlignHCenter
        }
    }
}

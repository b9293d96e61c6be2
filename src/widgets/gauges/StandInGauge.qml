import QtQuick
import QtQuick.Controls
import Velquist

// A registered gauge type that is not built yet: an empty gauge naming its type.
StandInGaugeBase {
    id: gauge
    Label {
        objectName: "stand_in_label"
        anchors.centerIn: parent
        text: gauge.gauge_type
        color: Qt.rgba(1, 1, 1, 0.5)
        font.pixelSize: Metrics.sp(18)
    }
}

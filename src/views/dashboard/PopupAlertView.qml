import QtQuick
import Velquist

// The alert bar: as wide and high as the view computes, showing the visible alert. The host places it at
// the bottom centre of the dashboard.
PopupAlertViewBase {
    id: bar
    width: bar_width
    height: bar_height
    clip: true
    AlertScreenView {
        objectName: "alert_screen"
        anchors.fill: parent
        visible: bar.current !== null
        screen: bar.current
    }
}

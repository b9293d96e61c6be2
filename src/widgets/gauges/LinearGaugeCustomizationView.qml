import QtQuick
import Velquist

// The linear gauge's "Settings" tab: its look editor and presets.
LinearGaugeCustomizationViewBase {
    id: tab
    GaugeLookTabForm {
        anchors.fill: parent
        view: tab
    }
}

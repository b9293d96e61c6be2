import QtQuick
import Velquist

// The analog gauge's "Settings" tab: its look editor and presets.
AnalogGaugeCustomizationViewBase {
    id: tab
    GaugeLookTabForm {
        anchors.fill: parent
        view: tab
    }
}

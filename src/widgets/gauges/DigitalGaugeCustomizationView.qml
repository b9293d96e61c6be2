import QtQuick
import Velquist

// The digital gauge's "Settings" tab: its look editor and presets.
DigitalGaugeCustomizationViewBase {
    id: tab
    GaugeLookTabForm {
        anchors.fill: parent
        view: tab
    }
}

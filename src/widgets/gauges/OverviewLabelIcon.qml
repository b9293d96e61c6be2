import QtQuick
import Velquist

// A sensor shown as a value label inside the engine block.
OverviewIconBase {
    id: icon
    OverviewFieldLabel {
        objectName: "value_label"
        anchors.fill: parent
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: Math.max(1, height * 0.8)
        text: icon.bound && icon.enabled_sensor ? icon.text : ""
    }
}

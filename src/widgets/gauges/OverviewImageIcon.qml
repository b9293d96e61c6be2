import QtQuick
import Velquist

// A sensor drawn as a picture tinted with its colour (grey while disabled) and its value over it.
OverviewIconBase {
    id: icon
    property string picture
    // The label's centre and height as fractions of the element's height (from the bottom), and its font
    // as a fraction of the label's height.
    property real label_center: 0.5
    property real label_height: 0.2
    property real font_factor: 1.0
    OverviewPicture {
        objectName: "picture"
        anchors.fill: parent
        source: icon.picture
        color: icon.tint
    }
    OverviewFieldLabel {
        objectName: "value_label"
        width: icon.width
        height: icon.height * icon.label_height
        y: icon.height * (1 - icon.label_center) - height / 2
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: Math.max(1, height * icon.font_factor)
        text: icon.bound && icon.enabled_sensor ? icon.text : ""
    }
}

import QtQuick
import Velquist

// The video gauge's mute toggle on the host's option bar.
GaugeIconButton {
    property var gauge: null
    contentItem: Text {
        text: MdIcons.glyph(gauge && gauge.mute ? "volume-mute" : "volume-up")
        font.family: MdIcons.family
        font.pixelSize: Math.max(1, parent ? parent.height : 1)
        color: "white"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    onReleased: if (gauge) gauge.mute = !gauge.mute
}

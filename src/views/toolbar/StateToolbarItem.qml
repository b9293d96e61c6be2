// The track-detection text: one centred line, cut short when too long.
import QtQuick
import QtQuick.Controls
import Velquist

Item {
    id: item

    property string text: ""

    Label {
        objectName: "state_text"
        anchors.fill: parent
        text: item.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: Metrics.sp(15)
    }
}

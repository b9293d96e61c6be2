// A 40 dp title of a corner popup menu: centred text over a thin line.
import QtQuick
import QtQuick.Controls
import Velquist

Item {
    id: title
    property string text: ""
    height: Metrics.dp(40)
    implicitHeight: height
    Label {
        anchors.fill: parent
        anchors.bottomMargin: separator.height
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: "white"
        text: title.text
    }
    Rectangle {
        id: separator
        anchors.bottom: parent.bottom
        width: parent.width
        height: Math.max(1, Metrics.dp(1))
        color: Qt.rgba(1, 1, 1, 0.4)
    }
}

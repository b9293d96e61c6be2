// A form row with a label and an on/off switch at its right end; `active` and the switch follow each
// other both ways.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

Label {
    id: root
    property bool active: false

    height: Metrics.dp(40)
    text: ""
    horizontalAlignment: Text.AlignLeft
    verticalAlignment: Text.AlignVCenter
    elide: Text.ElideRight
    rightPadding: toggle.width + Metrics.dp(10)

    Switch {
        id: toggle
        objectName: "switch"
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: parent.right
        anchors.rightMargin: Metrics.dp(10)
        checked: root.active
        onToggled: root.active = checked
    }
}

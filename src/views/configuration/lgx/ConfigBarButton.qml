// A button of the configuration screen's bar: an icon glyph over its title; it brightens slowly and
// repeatedly while `pulsing` and shown, and dims while disabled. Not shown (its screen hidden, its bar's
// buttons slid away), it does not pulse: every step of the pulse has the window draw a frame.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

Item {
    id: button
    property string title: ""
    property string glyph: ""
    property bool pulsing: false
    signal released()

    width: Metrics.dp(80)

    Rectangle {
        id: tile
        property real pulse: 1.0
        anchors.fill: parent
        radius: Metrics.dp(6)
        color: mouse.pressed ? KitTheme.primary_light : KitTheme.primary_color
        opacity: (button.enabled ? 1.0 : 0.35) * pulse
        SequentialAnimation {
            id: pulseAnimation
            objectName: "pulse"
            running: button.pulsing && button.enabled && button.visible
            loops: Animation.Infinite
            NumberAnimation { target: tile; property: "pulse"; to: 0.45; duration: 700; easing.type: Easing.InOutQuad }
            NumberAnimation { target: tile; property: "pulse"; to: 1.0; duration: 700; easing.type: Easing.InOutQuad }
            onRunningChanged: if (!running) tile.pulse = 1.0
        }
    }
    Text {
        objectName: "glyph"
        anchors.horizontalCenter: parent.horizontalCenter
        y: button.height * 0.08
        height: button.height * 0.5
        text: button.glyph
        font.family: "Font Awesome 5 Free"
        font.styleName: "Solid"
        font.pixelSize: Math.max(1, height * 0.8)
        color: "white"
        verticalAlignment: Text.AlignVCenter
    }
    Label {
        objectName: "title"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        height: button.height * 0.35
        text: button.title
        font.pixelSize: Math.max(1, height * 0.75)
        color: "white"
        verticalAlignment: Text.AlignVCenter
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        enabled: button.enabled
        onClicked: button.released()
    }
}

import QtQuick
import QtQuick.Controls
import Velquist

// A Material icon followed by a one-line label, pressed as one, with a ripple from the touch.
Item {
    id: root
    signal pressed()
    signal released()
    property string icon: ""
    property string label_text: ""
    readonly property bool down: button.down

    implicitWidth: row.implicitWidth
    implicitHeight: Math.max(Metrics.dp(40), row.implicitHeight)

    RippleBehavior {
        id: ripple
        ripple_scale: 2
        ripple_fade_from_alpha: 0.3
        ripple_fade_to_alpha: 0.5
        ripple_duration_in: 0.3
        ripple_duration_out: 0.5
    }
    BetterButtonBehavior {
        id: button
        min_state_time: 0
        onPress: root.pressed()
        onRelease: root.released()
    }
    Rectangle {
        anchors.fill: parent
        radius: Metrics.dp(20)
        color: "transparent"
        clip: true
        Rectangle {
            visible: ripple.active
            x: ripple.ripple_x - ripple.ripple_rad
            y: ripple.ripple_y - ripple.ripple_rad
            width: 2 * ripple.ripple_rad
            height: width
            radius: width / 2
            color: Qt.rgba(1, 1, 1, ripple.ripple_alpha)
        }
    }
    Row {
        id: row
        anchors.fill: parent
        spacing: Metrics.dp(15)
        Text {
            objectName: "icon"
            width: Metrics.dp(25)
            height: parent.height
            text: MdIcons.glyph(root.icon)
            font.family: MdIcons.family
            font.pixelSize: Metrics.dp(25)
            color: "white"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        Label {
            objectName: "label"
            width: Math.max(0, parent.width - Metrics.dp(25) - parent.spacing)
            height: parent.height
            text: root.label_text
            font.family: "Roboto"
            font.pixelSize: Metrics.dp(17)
            horizontalAlignment: Text.AlignLeft
            verticalAlignment: Text.AlignVCenter
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }
    ButtonArea {
        behavior: button
        onPressed: (mouse) => ripple.ripple_show(mouse.x, mouse.y, width, height)
        onReleased: ripple.ripple_fade()
        onCanceled: ripple.ripple_fade()
    }
}

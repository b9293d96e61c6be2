import QtQuick
import QtQuick.Controls
import Velquist

// A round Material icon button: a ripple grows from its centre on press and fades by itself.
Item {
    id: root
    signal pressed()
    signal released()
    property string icon: ""
    property color disabled_color: Qt.rgba(0.5, 0.5, 0.5, 1)
    property color color: "white"
    // The glyph colour an enabled button returns to (white unless it sits on a light fill).
    property color enabled_color: "white"
    property real glyph_size: Metrics.dp(24)
    readonly property bool down: button.down
    readonly property string glyph: MdIcons.glyph(icon)
    property alias ripple: ripple

    implicitWidth: Metrics.dp(40)
    implicitHeight: Metrics.dp(40)

    onEnabledChanged: {
        if (!enabled)
            ripple.ripple_fade()
        else
            color = enabled_color
    }

    RippleBehavior {
        id: ripple
        ripple_scale: 1
        ripple_fade_from_alpha: 0.3
        ripple_fade_to_alpha: 0.5
        ripple_duration_in: 0.3
        ripple_duration_out: 0.5
        fade_when_grown: true
    }
    BetterButtonBehavior {
        id: button
        min_state_time: 0
        onPress: {
            ripple.ripple_show(root.width / 2, root.height / 2, root.width, root.height)
            root.pressed()
        }
        onRelease: root.released()
    }
    // The ripple, clipped to the circle that fills the button.
    Rectangle {
        objectName: "ripple"
        visible: ripple.active
        readonly property real r: Math.min(ripple.ripple_rad, Math.min(root.width, root.height) / 2)
        x: root.width / 2 - r
        y: root.height / 2 - r
        width: 2 * r
        height: 2 * r
        radius: r
        color: Qt.rgba(1, 1, 1, ripple.ripple_alpha)
    }
    Text {
        objectName: "glyph"
        anchors.fill: parent
        text: root.glyph
        font.family: MdIcons.family
        font.pixelSize: root.glyph_size
        color: root.enabled ? root.color : root.disabled_color
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    ButtonArea { behavior: button }
}

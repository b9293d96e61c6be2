import QtQuick
import Velquist

// A rounded clickable row for lists: hover colour while the pointer is over it (unless its touches are
// ignored), a touch ripple, press and release. touch_behavior "grab" shows rows that must not react.
BoxLayout {
    id: root
    signal pressed()
    signal released()
    property color background_color: KitTheme.items_bg_color
    property color hovered_color: KitTheme.items_bg_hover_color
    property alias touch_behavior: touch.touch_behavior
    readonly property bool hovered: hover.hovered
    readonly property bool down: button.down

    background: Item {
        Rectangle {
            anchors.fill: parent
            radius: Metrics.dp(8)
            antialiasing: true
            color: root.hovered && touch.takes_touches ? root.hovered_color : root.background_color
        }
        Item {
            anchors.fill: parent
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
    }

    // Kept out of the row: they belong to the whole widget.
    data: [
        DeactivableTouchBehavior { id: touch },
        HoverHandler { id: hover },
        RippleBehavior {
            id: ripple
            ripple_duration_out: 0.1
            ripple_fade_to_alpha: 0.4
        },
        BetterButtonBehavior {
            id: button
            min_state_time: 0
            onPress: root.pressed()
            onRelease: root.released()
        },
        ButtonArea {
            behavior: button
            touch_behavior: touch.touch_behavior
            z: -1
            onPressed: (mouse) => {
                if (touch.processes && mouse.accepted)
                    ripple.ripple_show(mouse.x, mouse.y, width, height)
            }
            onReleased: ripple.ripple_fade()
            onCanceled: ripple.ripple_fade()
        }
    ]
}

import QtQuick
import Velquist

// The press and release of the kit's clickable widgets. It lies behind the widget's children, so a child
// that handles a touch keeps it. touch_behavior "grab" swallows touches, "ignore" lets them through.
MouseArea {
    id: area
    property BetterButtonBehavior behavior: BetterButtonBehavior { min_state_time: 0 }
    property string touch_behavior: "process"

    anchors.fill: parent
    enabled: touch_behavior === "process" || touch_behavior === "grab"
    onPressed: (mouse) => {
        if (touch_behavior === "grab")
            return
        mouse.accepted = behavior.touch_down(true)
    }
    onReleased: behavior.touch_up(containsMouse)
    onCanceled: behavior.touch_up(false)
}

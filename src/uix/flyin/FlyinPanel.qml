// A panel at the right edge of a screen that slides in over the screen and out again, leaving only its
// handle visible when hidden. Declare the content widget first and the handle widget second; a third
// is refused with "Can only add one content widget and one handle widget to FlyinPanel".
// Drawing, touches and the wheel are kept to the panel's rectangle.
import QtQuick
import QtQuick.Controls.Material
import Velquist

Item {
    id: root

    default property alias widgets: ctl.widgets
    readonly property alias is_hidden: ctl.is_hidden
    readonly property alias controller: ctl

    function show() { ctl.show() }
    function hide(now) { ctl.hide(now === true) }
    function toggle() { ctl.toggle() }
    function schedule_hide() { ctl.schedule_hide() }
    function cancel_hide() { ctl.cancel_hide() }
    function flyin_collide_point(x, y) { return ctl.flyin_collide_point(x, y) }
    function add_widget(widget) { ctl.add_widget_qml(widget) }

    anchors.right: parent ? parent.right : undefined
    clip: true

    FlyinPanelController {
        id: ctl
        panel: root
        flyin: flyin
        content: content_box
        handle: handle
    }

    // The pointer on the sliding part keeps a scheduled hide from happening.
    PointerEventWatcher {
        target: flyin
        onMoved_inside: ctl.cancel_hide()
    }

    Item {
        id: flyin
        objectName: "flyin"
        width: root.width
        height: root.height

        // A wheel over the panel that its content leaves (a list at its end) stops here: what lies
        // beneath the panel never moves with it.
        WheelHandler {
            objectName: "flyin_wheel_stop"
            target: null
            onWheel: (event) => { event.accepted = true }
        }

        FlyinHandle {
            id: handle
            objectName: "handle"
            width: ctl.handle_width
            height: parent.height
            onReleased: ctl.toggle()
        }
        Rectangle {
            id: content_box
            objectName: "content"
            x: handle.width
            width: flyin.width - handle.width
            height: flyin.height
            color: KitTheme.background_light
        }
    }
}

// The scroll view of forms: scrolled by its bar and by dragging the content; the mouse wheel moves
// 114 dp a notch; no bar on phones and tablets, a 20 dp bar elsewhere.
import QtQuick
import QtQuick.Controls
import Velquist

Flickable {
    id: view
    readonly property bool mobile: Qt.platform.os === "android" || Qt.platform.os === "ios"
    property real bar_width: mobile ? 0 : Metrics.dp(20)
    property real scroll_wheel_distance: Metrics.dp(114)

    clip: true
    flickableDirection: Flickable.VerticalFlick
    boundsBehavior: Flickable.StopAtBounds
    interactive: true

    ScrollBar.vertical: ScrollBar {
        objectName: "scrollBar"
        width: view.bar_width
        visible: view.bar_width > 0
        policy: view.contentHeight > view.height ? ScrollBar.AlwaysOn : ScrollBar.AsNeeded
        interactive: true
    }

    WheelHandler {
        acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
        onWheel: function (event) {
            const notches = event.angleDelta.y / 120
            const max = Math.max(0, view.contentHeight - view.height)
            view.contentY = Math.max(0, Math.min(max, view.contentY - notches * view.scroll_wheel_distance))
            event.accepted = true
        }
    }
}

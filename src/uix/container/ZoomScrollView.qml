// A scroll view for zoomable content: while two fingers are down it stops scrolling vertically and
// leaves the pinch to the content. Letting go springs back inside the range in 0.2 s. The mouse wheel
// goes to the content under the pointer first: a chart or a map zooms with it and the view stays. Only
// a wheel that no content takes scrolls the view, wheel_step a notch; one turn moves one thing.
import QtQuick
import Velquist

Flickable {
    id: view
    readonly property int touch_count: watcher.touch_points
    // Pixels one wheel notch (120 units) scrolls.
    property real wheel_step: Metrics.dp(114)

    // Scrolls by a wheel's vertical delta within the content; false when the view cannot move that way.
    function wheel_scroll(delta_y) {
        const top = originY
        const bottom = Math.max(originY, originY + contentHeight - height)
        const target = Math.max(top, Math.min(bottom, contentY - delta_y / 120 * wheel_step))
        if (target === contentY)
            return false
        contentY = target
        return true
    }

    clip: true
    flickableDirection: Flickable.VerticalFlick
    interactive: touch_count < 2
    boundsBehavior: Flickable.DragOverBounds
    rebound: Transition {
        NumberAnimation { properties: "x,y"; duration: 200; easing.type: Easing.OutQuad }
    }

    PointerEventWatcher {
        id: watcher
        target: view
    }

    // The view's own: reached only by a wheel the content under the pointer left alone. Taken here in
    // every case, so it goes no further and the view's own flick does not add to the step.
    WheelHandler {
        objectName: "wheel_scroller"
        target: null
        orientation: Qt.Vertical
        onWheel: (event) => {
            view.wheel_scroll(event.angleDelta.y)
            event.accepted = true
        }
    }
}

// A scroll view for zoomable content: while two fingers are down it stops scrolling vertically and
// leaves the pinch to the content. Letting go springs back inside the range in 0.2 s.
import QtQuick
import Velquist

Flickable {
    id: view
    readonly property int touch_count: watcher.touch_points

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
}

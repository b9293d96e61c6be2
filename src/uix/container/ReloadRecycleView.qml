// A recycled list that reloads when pulled down: pulling shows an arrow that fades in with the pull;
// past 100 dp a spinner shows and the list holds; letting go then emits reload().
// Scrolling along a disabled axis is left to the rows at once (the list only flicks vertically).
import QtQuick
import QtQuick.Controls
import Velquist

BetterRecycleView {
    id: list

    signal reload()

    readonly property alias controller: controller
    readonly property alias reload_trigger_progress: controller.reload_trigger_progress
    readonly property alias pending_reload_dispatch: controller.pending_reload_dispatch
    readonly property bool touch_active: dragging

    // Scrolls to the top first when the data went empty, then refreshes the rows.
    function refresh_from_data() {
        if (count === 0)
            positionViewAtBeginning()
        forceLayout()
    }

    flickableDirection: Flickable.VerticalFlick
    boundsBehavior: Flickable.DragAndOvershootBounds
    clip: true

    ReloadListController {
        id: controller
        onReload: list.reload()
    }

    function _report() {
        controller.scrolled(contentY - originY, Math.max(0, contentHeight - height), dragging, contentHeight, height)
    }
    onContentYChanged: _report()
    onDraggingChanged: {
        if (!dragging)
            controller.touch_up()
        _report()
    }

    // Holds the content at the refresh distance while the pull goes further.
    Translate {
        id: hold
        y: -controller.hold_offset
    }
    Component.onCompleted: contentItem.transform = [hold]

    // The pull indicator: 50 dp, centred, its bottom 75 dp below the list's top.
    Item {
        id: indicator
        objectName: "reloadIndicator"
        parent: list
        z: 10
        width: Metrics.dp(50)
        height: Metrics.dp(50)
        x: (list.width - width) / 2
        y: Metrics.dp(75) - height
        opacity: controller.reload_trigger_progress
        visible: opacity > 0

        Text {
            objectName: "reloadArrow"
            anchors.centerIn: parent
            visible: controller.reload_trigger_progress < 1
            font.family: MdIcons.family
            font.pixelSize: parent.height
            color: "white"
            text: MdIcons.glyph("arrow-down")
        }
        GifProgressSpinner {
            objectName: "reloadSpinner"
            width: parent.width
            height: parent.height
            spinning: controller.reload_trigger_progress >= 1
        }
    }
}

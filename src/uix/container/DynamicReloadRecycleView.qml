// A reloading list that asks for its next page when its visible bottom comes within
// load_more_distance_threshold (400 dp) of the content's bottom, while more_content_to_load is true and
// no request is loading. The owner binds those two and load_more_callback; the check runs at most every
// 0.1 s. Rows appended at the bottom do not move the rows on screen.
import QtQuick
import Velquist

ReloadRecycleView {
    id: list

    property bool loading: false
    property bool more_content_to_load: false
    property var load_more_callback: function () {}
    property real load_more_distance_threshold: Metrics.dp(400)

    Binding { target: list.controller; property: "loading"; value: list.loading }
    Binding { target: list.controller; property: "more_content_to_load"; value: list.more_content_to_load }
    Connections {
        target: list.controller
        function onLoad_more() {
            if (typeof list.load_more_callback === "function")
                list.load_more_callback()
        }
    }
    Binding { target: list.controller; property: "load_more_distance_threshold"; value: list.load_more_distance_threshold }

    Component.onCompleted: controller.load_more_enabled = true

    onContentHeightChanged: {
        const offset = controller.content_height_changed(contentHeight, contentY - originY, height)
        if (offset !== undefined && Math.abs(originY + offset - contentY) > 0.5)
            contentY = originY + offset
    }
}

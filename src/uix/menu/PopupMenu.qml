// Constants: autohide_delay 10 s, short_autohide_delay 2 s, autoshow_delay
// 0.01 s, animation_duration 0.5 s, base_popup_height 20 dp.
// An animated corner menu: it slides in shortly after it is built and slides out again 10 s after the
// pointer last moved over it (2 s after hide_soon()), then emits dismissed() and leaves its parent.
// The caller places it by giving it a parent. popup_items: [[name, item], ...] or {name: item}.
import QtQuick
import Velquist

Item {
    id: menu

    readonly property real autohide_delay: 10.0
    readonly property real short_autohide_delay: 2.0
    readonly property real autoshow_delay: 0.01
    readonly property int animation_duration: 500
    readonly property real base_popup_height: Metrics.dp(20)

    property real popup_width: Metrics.dp(400)
    property real popup_height: base_popup_height
    property var popup_items: []
    property color panel_color: Qt.rgba(0.15, 0.15, 0.15, 0.8)
    readonly property alias container: container
    readonly property alias panel: panel

    signal dismissed()

    width: popup_width
    height: popup_height
    clip: true

    function _entries(items) {
        if (!items)
            return []
        if (Array.isArray(items))
            return items.map(e => Array.isArray(e) ? e[1] : e)
        return Object.keys(items).map(k => items[k])
    }

    function add_item(item) {
        item.parent = container
        item.width = Qt.binding(function () { return container.width })
        popup_height += item.height
    }

    function update_height() {
        let h = base_popup_height
        for (const item of _entries(popup_items))
            h += item.height
        // y is the top edge here, so growing keeps the top edge where it was
        popup_height = h
    }

    function show() {
        slide.stop()
        slide.to_x = 0
        slide.to_y = 0
        slide.easing_type = Easing.OutBack
        slide.hiding = false
        slide.start()
        long_timer.start()
    }
    function hide() {
        long_timer.stop()
        short_timer.stop()
        _slide_out()
    }
    function hide_soon() { short_timer.start() }
    function is_active() { return parent !== null }

    function _slide_out() {
        slide.stop()
        slide.to_x = popup_width
        slide.to_y = popup_height
        slide.easing_type = Easing.InBack
        slide.hiding = true
        slide.start()
    }

    Component.onCompleted: {
        for (const item of _entries(popup_items))
            add_item(item)
        autoshow.start()
    }
    onParentChanged: {
        long_timer.stop()
        short_timer.stop()
    }

    ClockTimer { id: autoshow; interval: menu.autoshow_delay; onTriggered: menu.show() }
    ClockTimer { id: long_timer; interval: menu.autohide_delay; onTriggered: menu._slide_out() }
    ClockTimer { id: short_timer; interval: menu.short_autohide_delay; onTriggered: menu._slide_out() }

    // The pointer over the menu keeps it shown.
    PointerEventWatcher {
        target: menu
        enabled: menu.parent !== null
        onMoved_inside: {
            short_timer.stop()
            long_timer.start()
        }
        onPressed_inside: {
            short_timer.stop()
            long_timer.start()
        }
    }

    ParallelAnimation {
        id: slide
        property real to_x: 0
        property real to_y: 0
        property int easing_type: Easing.OutBack
        property bool hiding: false
        NumberAnimation { target: panel; property: "x"; to: slide.to_x; duration: menu.animation_duration; easing.type: slide.easing_type }
        NumberAnimation { target: panel; property: "y"; to: slide.to_y; duration: menu.animation_duration; easing.type: slide.easing_type }
        onFinished: {
            if (hiding) {
                menu.dismissed()
                menu.parent = null
            }
        }
    }

    Rectangle {
        id: panel
        objectName: "menuPanel"
        x: menu.popup_width
        y: menu.popup_height
        width: menu.width
        height: menu.height
        color: menu.panel_color
        Column {
            id: container
            objectName: "container"
            anchors.fill: parent
            anchors.margins: Metrics.dp(5)
            spacing: Metrics.dp(5)
        }
    }
}

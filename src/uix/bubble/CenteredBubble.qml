// A speech bubble that places itself below, above, on or beside a widget inside the window. The caller
// sets its size, puts it into a parent (the window's content item or the row that shows an error) and
// calls center_below/center_above/center_on/point_at; or fill() puts it into a place kept free for it. dismiss() removes it from its parent and cancels
// any dismissal still scheduled, so a bubble shown again is not taken away by an old timer.
// A placed bubble belongs to its widget: it goes as soon as the widget is hidden (its tab or screen left),
// leaves the window or is destroyed (PopupScope).
// With takes_taps, a tap on the bubble goes no further. With leave_time above 0, leave() and the timed
// dismissals first fade the bubble out over that many seconds, while it still takes taps: a tap aimed at
// it as it goes never reaches what lies beneath.
// For a moment after it is placed (appearing, FreshArrival.REACTION_TIME) the bubble takes no press at all:
// one that lands on it that soon was aimed at what lay under the pointer before it came, and goes there.
import QtQuick
import QtQuick.Shapes
import Velquist

Item {
    id: bubble

    // Where the arrow sits: bottom_mid, top_mid, left_mid, right_mid, bottom_left, bottom_right,
    // top_left, top_right, left_top, left_bottom, right_top, right_bottom.
    property string arrow_pos: "bottom_mid"
    property color background_color: Qt.rgba(0.12, 0.12, 0.12, 0.95)
    property real radius: Metrics.dp(6)
    property real arrow_size: Metrics.dp(12)
    // The limit box set by center_on_limited: {x, y, top, right} in the widget's coordinates.
    property var limit: ({ x: 0, y: 0, top: 0, right: 0 })
    property Component arrow_delegate: null
    // Where the arrow's middle sits along its side, in the bubble's pixels; below 0: where arrow_pos says.
    property real arrow_center: -1
    property bool takes_taps: false
    property real leave_time: 0
    readonly property bool leaving: _leaving
    property bool _leaving: false
    // Just placed: presses go through it to what lies beneath (a disabled item takes none).
    readonly property bool appearing: arrival.fresh
    enabled: !arrival.fresh
    default property alias content: body.data
    readonly property alias body: body

    signal dismissed()

    function _rects(widget) {
        const p = bubble.parent
        if (!p || !widget || !widget.Window.window)
            throw new Error("CenteredBubble: the widget and the bubble must be shown in a window")
        const w = widget.mapToItem(p, 0, 0, widget.width, widget.height)
        const win = p.mapFromItem(null, 0, 0, widget.Window.width, widget.Window.height)
        return { widget: w, window: win }
    }
    function _move(pt, widget) {
        x = pt.x
        y = pt.y
        _leaving = false
        arrival.appeared()
        PopupScope.shown(bubble, widget, false)
    }
    function center_below(widget) {
        const r = _rects(widget)
        _move(BubblePlacement.center_below(r.widget, Qt.size(width, height), r.window), widget)
    }
    function center_above(widget) {
        const r = _rects(widget)
        _move(BubblePlacement.center_above(r.widget, Qt.size(width, height), r.window), widget)
    }
    function center_on(widget) {
        const r = _rects(widget)
        _move(BubblePlacement.center_on(r.widget, Qt.size(width, height), r.window), widget)
    }
    // Beside the widget with the arrow's tip on it (the side away from the arrow), inside the window; the
    // arrow slides along its side to stay on the widget's centre when the window pushed the bubble.
    function point_at(widget) {
        const r = _rects(widget)
        const p = BubblePlacement.point_at(r.widget, Qt.size(width, height), r.window, _side)
        const vertical = _side === "top" || _side === "bottom"
        arrow_center = vertical ? r.widget.x + r.widget.width / 2 - p.x : r.widget.y + r.widget.height / 2 - p.y
        _move(p, widget)
    }
    // Takes the whole of `place`, an item that holds nothing else (room kept free for the bubble), and
    // follows it as the window's layout moves or resizes it: the bubble covers nothing and moves nothing.
    // Its arrow, on the side arrow_pos names, points out of the place at what lies beside it.
    function fill(place) {
        if (!place || !place.Window.window)
            throw new Error("CenteredBubble: the place must be shown in a window")
        parent = place
        x = 0
        y = 0
        width = Qt.binding(function () { return place.width })
        height = Qt.binding(function () { return place.height })
        _leaving = false
        arrival.appeared()
        PopupScope.shown(bubble, place, false)
    }
    function center_on_limited(widget) {
        const r = _rects(widget)
        const box = BubblePlacement.center_on_limited(r.widget, Qt.size(width, height), r.window)
        limit = { x: box.x, y: box.y, right: box.x + box.width, top: box.y + box.height }
    }
    function dismiss() {
        timers.cancel_all()
        leave_timer.cancel_all()
        arrival.gone()
        PopupScope.hidden(bubble)
        if (parent !== null) {
            parent = null
            dismissed()
        }
    }
    // Dismisses the bubble, after its leave_time when it has one.
    function leave() {
        if (parent === null || _leaving)
            return
        if (leave_time <= 0) {
            dismiss()
            return
        }
        timers.cancel_all()
        _leaving = true
        leave_timer.schedule(leave_time)
    }
    // Removes the bubble `timeout` seconds from now; each call schedules one more removal.
    function auto_dismiss_timeout(timeout) { timers.schedule(timeout) }

    Component.onDestruction: PopupScope.hidden(bubble)

    FreshArrival { id: arrival }

    ClockScheduler {
        id: timers
        onFired: bubble.leave()
    }
    ClockScheduler {
        id: leave_timer
        onFired: bubble.dismiss()
    }

    opacity: _leaving ? 0 : 1
    Behavior on opacity { NumberAnimation { duration: Math.max(0, bubble.leave_time * 1000) } }

    // Behind the content: taps that miss the content's own controls stop here.
    MouseArea {
        objectName: "bubbleTapCatcher"
        anchors.fill: parent
        enabled: bubble.takes_taps
        acceptedButtons: Qt.AllButtons
    }

    readonly property string _side: arrow_pos.split("_")[0]
    readonly property string _place: arrow_pos.split("_")[1] || "mid"

    Rectangle {
        id: frame
        color: bubble.background_color
        radius: bubble.radius
        x: bubble._side === "left" ? bubble.arrow_size : 0
        y: bubble._side === "top" ? bubble.arrow_size : 0
        width: bubble.width - (bubble._side === "left" || bubble._side === "right" ? bubble.arrow_size : 0)
        height: bubble.height - (bubble._side === "top" || bubble._side === "bottom" ? bubble.arrow_size : 0)
        Item {
            id: body
            anchors.fill: parent
        }
    }

    // The arrow: a triangle on the chosen side pointing away from the body.
    Shape {
        id: arrow
        objectName: "bubbleArrow"
        readonly property bool vertical: bubble._side === "top" || bubble._side === "bottom"
        width: vertical ? bubble.arrow_size * 2 : bubble.arrow_size
        height: vertical ? bubble.arrow_size : bubble.arrow_size * 2
        readonly property real _low: bubble.radius * 2
        x: bubble._side === "left" ? 0
         : bubble._side === "right" ? bubble.width - width
         : bubble.arrow_center >= 0 ? Math.max(_low, Math.min(bubble.width - width - _low, bubble.arrow_center - width / 2))
         : bubble._place === "left" ? bubble.radius * 2
         : bubble._place === "right" ? bubble.width - width - bubble.radius * 2
         : (bubble.width - width) / 2
        y: bubble._side === "top" ? 0
         : bubble._side === "bottom" ? bubble.height - height
         : bubble.arrow_center >= 0 ? Math.max(_low, Math.min(bubble.height - height - _low, bubble.arrow_center - height / 2))
         : bubble._place === "top" ? bubble.radius * 2
         : bubble._place === "bottom" ? bubble.height - height - bubble.radius * 2
         : (bubble.height - height) / 2
        ShapePath {
            fillColor: bubble.background_color
            strokeColor: "transparent"
            // base corners, then the tip
            startX: bubble._side === "left" ? arrow.width : 0
            startY: bubble._side === "top" ? arrow.height : 0
            PathLine {
                x: bubble._side === "left" || bubble._side === "right" ? (bubble._side === "left" ? arrow.width : 0) : arrow.width
                y: bubble._side === "left" || bubble._side === "right" ? arrow.height : (bubble._side === "top" ? arrow.height : 0)
            }
            PathLine {
                x: bubble._side === "left" ? 0 : bubble._side === "right" ? arrow.width : arrow.width / 2
                y: bubble._side === "top" ? 0 : bubble._side === "bottom" ? arrow.height : arrow.height / 2
            }
        }
    }
}

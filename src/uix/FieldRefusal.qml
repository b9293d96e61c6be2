// What a field's insertion filter refused, said at the field: a red bubble under it (above it where that
// is taken), pointing at it, above whatever the field lies in (a dialog too). A refused key or paste is said
// for a few seconds, and goes at once when the field takes an edit. A text left in the field that is not its
// number (the filter's `standing`: "unclear: write 1000 or 1,0") is said for as long as the field holds it,
// and said again whenever the field is shown again (its tab chosen again). The bubble goes with the field
// when that is hidden, follows it as it moves, and covers no other field's bubble; a press goes through it
// to what lies beneath. The field's own ValueField carries one; a plain TextField with a TextInsertionFilter
// adds one: `FieldRefusal { field: f; filter: its_filter }`.
import QtQuick
import QtQuick.Controls
import Velquist

Item {
    id: root
    property Item field: null
    property TextInsertionFilter filter: null
    // Seconds the bubble of a refused key or paste stays after the last refusal.
    property real shown_time: 4
    property Item _bubble: null
    // What the bubble says now comes from a refused key or paste (it goes on its own).
    property bool _passing: false
    // Where the field was when the bubble was placed, in the bubble's parent.
    property rect _placed_at: Qt.rect(0, 0, 0, 0)
    readonly property string standing: filter ? filter.standing : ""
    visible: false

    function _shown() { return _bubble !== null && _bubble.parent !== null }

    function show(why, passing) {
        if (!field || !field.visible || !field.Window.window || why === "")
            return
        const host = field.Overlay.overlay
        if (!host)
            return
        // One dismissed has left the window: a new one is made rather than the old one put back, as the
        // arrow's shape, back in the window, would be drawn from the nodes it released when it left.
        if (_bubble && _bubble.parent === null) {
            _bubble.destroy()
            _bubble = null
        }
        if (!_bubble)
            _bubble = bubbleComponent.createObject(host)
        else if (_bubble.parent !== host)
            _bubble.parent = host
        _bubble.text = why
        _bubble.width = Math.min(_bubble.implicit_width, field.Window.width)
        _bubble.height = _bubble.implicit_height
        _place()
        _passing = passing
        dismissal.cancel_all()
        if (passing)
            dismissal.schedule(shown_time)
    }

    // Beside the field, clear of the other fields' bubbles.
    function _place() {
        const host = _bubble.parent
        const others = []
        for (let i = 0; i < host.children.length; ++i) {
            const item = host.children[i]
            if (item !== _bubble && item.objectName === "field_refusal" && item.visible)
                others.push(Qt.rect(item.x, item.y, item.width, item.height))
        }
        const at = field.mapToItem(host, 0, 0, field.width, field.height)
        const window = host.mapFromItem(null, 0, 0, field.Window.width, field.Window.height)
        const spot = BubblePlacement.point_apart(at, Qt.size(_bubble.width, _bubble.height), window, others,
                                                 _bubble.radius * 2 + _bubble.arrow_size)
        _bubble.arrow_pos = spot.side + "_mid"
        _bubble.point_at(field)
        _bubble.x = spot.x
        _bubble.y = spot.y
        _bubble.arrow_center = at.x + at.width / 2 - spot.x
        _placed_at = at
    }

    function hide() {
        dismissal.cancel_all()
        _passing = false
        if (_bubble)
            _bubble.dismiss()
    }

    // What the field says once a passing refusal is over, or when what it holds changed.
    function _settle_bubble() {
        if (standing !== "")
            show(standing, false)
        else if (!_passing)
            hide()
    }

    onStandingChanged: _settle_bubble()

    Connections {
        target: root.filter
        function onRefused(why) { root.show(why, true) }
        function onRefusalChanged() {
            if (root.filter.refusal === "" && root._passing) {
                root._passing = false
                root._settle_bubble()
            }
        }
    }
    // Shown again (its tab chosen again, its dialog opened again): a text it still holds is said again.
    Connections {
        target: root.field
        function onVisibleChanged() {
            if (root.field.visible && root.standing !== "")
                Qt.callLater(root._settle_bubble)
        }
    }
    // The field moved (its form scrolled, its layout changed): the bubble goes with it.
    Connections {
        target: root.field ? root.field.Window.window : null
        enabled: root._bubble !== null && root._bubble.parent !== null
        function onAfterAnimating() {
            if (!root.field || !root._shown())
                return
            const at = root.field.mapToItem(root._bubble.parent, 0, 0, root.field.width, root.field.height)
            if (at.x !== root._placed_at.x || at.y !== root._placed_at.y || at.width !== root._placed_at.width ||
                    at.height !== root._placed_at.height)
                root._place()
        }
    }
    ClockScheduler {
        id: dismissal
        onFired: {
            root._passing = false
            root._settle_bubble()
        }
    }
    Component.onDestruction: {
        if (_bubble)
            _bubble.destroy()
    }

    Component {
        id: bubbleComponent
        CenteredBubble {
            id: bubble
            objectName: "field_refusal"
            // Made afresh for the next refusal: a bubble kept out of the window after its field was hidden
            // (its tab left) crashed the window's next frames now and then as the scene graph drew its arrow.
            onDismissed: bubble.destroy()
            property alias text: message.text
            readonly property real implicit_width: message.implicitWidth + arrow_size
            readonly property real implicit_height: message.implicitHeight + arrow_size
            arrow_pos: "top_mid"
            background_color: ColorScheme.error
            z: 100000
            Label {
                id: message
                objectName: "field_refusal_text"
                anchors.fill: parent
                leftPadding: Metrics.dp(8)
                rightPadding: Metrics.dp(8)
                topPadding: Metrics.dp(4)
                bottomPadding: Metrics.dp(4)
                color: ColorScheme.text_on(bubble.background_color)
                font.pixelSize: Metrics.sp(13)
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                textFormat: Text.PlainText
            }
        }
    }
}

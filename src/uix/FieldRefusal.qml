// What a field's insertion filter refused, said at the field: a red bubble under it (above it where that
// is taken), pointing at it, above whatever the field lies in (a dialog too). A refused key or paste is said
// for a few seconds, and goes at once when the field takes an edit. A text left in the field that is not its
// number (the filter's `standing`: "unclear: write 1000 or 1,0") is said for as long as the field holds it,
// and said again whenever the field is shown again (its tab chosen again). The bubble goes with the field
// when that is hidden, follows it as it moves, and covers no other field's bubble and no control of the
// field's form (its buttons, the next field, the dialog's message line): below, above, right or left of
// `anchor` (the field, or the control it is part of), its text wrapped narrower where one line finds no
// room, else on the field's row beyond the controls beside it, naming the field (its `field_name`); a press
// goes through it to what lies beneath. The field's own ValueField carries one; a plain
// TextField with a TextInsertionFilter adds one: `FieldRefusal { field: f; filter: its_filter }`.
import QtQuick
import QtQuick.Controls
import Velquist

Item {
    id: root
    property Item field: null
    // What the bubble stands beside and points at: the field, or the control the field is part of (a step
    // field's minus and plus).
    property Item anchor: field
    property TextInsertionFilter filter: null
    // Seconds the bubble of a refused key or paste stays after the last refusal.
    property real shown_time: 4
    property Item _bubble: null
    // What the bubble says now comes from a refused key or paste (it goes on its own).
    property bool _passing: false
    // Where the field was when the bubble was placed, in the bubble's parent.
    property rect _placed_at: Qt.rect(0, 0, 0, 0)
    // What the bubble says of the field (beside it; standing off on its row, after the field's name).
    property string _why: ""
    // Frames left in which the bubble is placed again: the form lays out what its showing changed (a dialog's
    // message line naming the field) only at the next frame.
    property int _settling: 0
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
        _why = why
        _place()
        _settling = 2
        _passing = passing
        dismissal.cancel_all()
        if (passing)
            dismissal.schedule(shown_time)
    }

    // The size of the bubble's body for its text wrapped within `width` (its padding included).
    function _body(width) {
        measure.width = Math.max(1, width - measure.padding)
        return Qt.size(Math.ceil(measure.contentWidth) + measure.padding, Math.ceil(measure.contentHeight) + measure.vertical)
    }

    // Beside the anchor, clear of the other fields' bubbles and of the controls of its form.
    function _place() {
        const host = _bubble.parent
        const at_item = anchor ? anchor : field
        const others = []
        for (let i = 0; i < host.children.length; ++i) {
            const item = host.children[i]
            if (item !== _bubble && item.objectName === "field_refusal" && item.visible)
                others.push(Qt.rect(item.x, item.y, item.width, item.height))
        }
        const at = at_item.mapToItem(host, 0, 0, at_item.width, at_item.height)
        const window = host.mapFromItem(null, 0, 0, field.Window.width, field.Window.height)
        const controls = BubblePlacement.form_controls(at_item, host)
        const margin = _bubble.radius * 2 + _bubble.arrow_size
        // The sizes the text may take: on one line, then wrapped narrower.
        const bodies = function (text) {
            measure.text = text
            const line = Math.min(measure.implicitWidth + measure.padding, window.width - _bubble.arrow_size)
            return [_body(line), _body(line * 0.55), _body(line * 0.4)]
        }
        let spot = BubblePlacement.point_apart(at, bodies(_why), _bubble.arrow_size, window, others, controls,
                                               margin, false)
        let text = _why
        // No room beside it: on its row beyond the controls beside it, naming the field it speaks of.
        const name = field.field_name !== undefined ? String(field.field_name) : ""
        if (!spot.clear && name !== "") {
            const named = name + ": " + _why
            const apart = BubblePlacement.point_apart(at, bodies(named), _bubble.arrow_size, window, others,
                                                      controls, margin, true)
            if (apart.clear) {
                spot = apart
                text = named
            }
        }
        _bubble.text = text
        _bubble.width = spot.width
        _bubble.height = spot.height
        _bubble.arrow_pos = spot.side + "_mid"
        _bubble.point_at(field)
        _bubble.x = spot.x
        _bubble.y = spot.y
        _bubble.arrow_center = spot.side === "top" || spot.side === "bottom" ? at.x + at.width / 2 - spot.x
                                                                              : at.y + at.height / 2 - spot.y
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
            const at_item = root.anchor ? root.anchor : root.field
            const at = at_item.mapToItem(root._bubble.parent, 0, 0, at_item.width, at_item.height)
            if (root._settling > 0) {
                root._settling -= 1
                root._place()
            } else if (at.x !== root._placed_at.x || at.y !== root._placed_at.y || at.width !== root._placed_at.width ||
                    at.height !== root._placed_at.height)
                root._place()
        }
    }
    // Measures the bubble's text as its label lays it out.
    Label {
        id: measure
        readonly property real padding: Metrics.dp(16)
        readonly property real vertical: Metrics.dp(8)
        visible: false
        font.pixelSize: Metrics.sp(13)
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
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
            // The field the bubble speaks of.
            property Item speaks_of: root.field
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
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
            }
        }
    }
}

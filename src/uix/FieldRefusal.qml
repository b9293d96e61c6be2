// What a field's insertion filter refused, said at the field: a red bubble under it, pointing at it, above
// whatever the field lies in (a dialog too). It goes after a few seconds, at once when the field takes an
// edit, and with the field when that is hidden; a press goes through it to what lies beneath. The field's own
// ValueField carries one; a plain TextField with a TextInsertionFilter adds one:
// `FieldRefusal { field: f; filter: its_filter }`.
import QtQuick
import QtQuick.Controls
import Velquist

Item {
    id: root
    property Item field: null
    property TextInsertionFilter filter: null
    // Seconds the bubble stays after the last refusal.
    property real shown_time: 4
    property Item _bubble: null
    visible: false

    function show(why) {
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
        _bubble.point_at(field)
        dismissal.cancel_all()
        dismissal.schedule(shown_time)
    }
    function hide() {
        dismissal.cancel_all()
        if (_bubble)
            _bubble.dismiss()
    }

    Connections {
        target: root.filter
        function onRefused(why) { root.show(why) }
        function onRefusalChanged() {
            if (root.filter.refusal === "")
                root.hide()
        }
    }
    ClockScheduler {
        id: dismissal
        onFired: root.hide()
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

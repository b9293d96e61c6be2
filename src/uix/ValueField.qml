import QtQuick
import QtQuick.Controls
import Velquist

// A one-line form field that validates itself on Enter, when it loses focus and on Tab. Tab moves the
// focus to `next` when one is set (set_next), else to the next field of the form (the window's focus
// chain), and is never written into the text. What its filter refuses
// is said under it (FieldRefusal); `max_length` is its limit of characters (below 0 its kind's own, if
// any): what would take it past is refused whole and said, never cut as the toolkit's maximumLength would.
// `field_name` names it where what it holds back is said away from it ("Start threshold: unclear: ...",
// beside a dialog's OK or the configuration screen's Write).
TextField {
    id: root
    property Item next: null
    property int filter_kind: TextInsertionFilter.None
    property int max_length: -1
    property string field_name: ""
    // What the bubble of a refusal stands beside: the field, or the control it is part of (StepField).
    property Item refusal_anchor: root
    readonly property TextInsertionFilter insertion_filter: filter
    signal text_validate()
    // Focus gained, and focus lost after its validation.
    signal focus_gained()
    signal focus_lost()
    function set_next(field) { next = field }

    font.pixelSize: Metrics.dp(15)
    selectByMouse: true

    onActiveFocusChanged: {
        if (activeFocus) {
            focus_gained()
        } else {
            text_validate()
            focus_lost()
        }
    }
    onAccepted: text_validate()
    Keys.onTabPressed: (event) => {
        const to = next ? next : root.nextItemInFocusChain(true)
        if (to && to !== root)
            to.forceActiveFocus(Qt.TabFocusReason)
        text_validate()
        event.accepted = true
    }

    TextInsertionFilter {
        id: filter
        target: root
        kind: root.filter_kind
    }
    FieldRefusal {
        field: root
        anchor: root.refusal_anchor
        filter: filter
    }
}

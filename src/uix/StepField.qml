// A number field between a minus and a plus button that step `value` by `step`: the channel editor's
// precision, minimum and maximum, the gauge override's precision. The field reads what the user typed by the
// one rule of its kind when it is left (Enter, Tab, the keyboard taken elsewhere), a whole number with
// `whole`, and tells it by edited(value); a text that is no number yet, or can be none, tells nothing and the
// field says why beside itself. The field shows `value`, with `precision` decimals unless whole, as a field
// shows a number on this desktop (FieldRules.field_text): afresh when the value or its decimals change, when
// it is left with a number and when a button steps it, but not while it holds a text it could not read
// ("1.000" where the desktop groups thousands with "."), which stays with its reason through every edit of
// another field of its form until the user mends it.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquist

Item {
    id: stepField
    property real value: 0
    property real step: 1
    property int precision: 0
    property bool whole: false
    // The bounds a whole-number field's text is kept within when left; none by default.
    property var min_value: undefined
    property var max_value: undefined
    // How the field is named where what it holds back is said (ValueField.field_name).
    property string field_name: ""
    readonly property alias field: numberField
    signal edited(real value)

    RowLayout {
        anchors.fill: parent
        spacing: Metrics.dp(4)
        Button {
            objectName: "step_minus"
            text: "-"
            Layout.preferredWidth: Metrics.dp(40)
            onClicked: {
                stepField.edited(stepField.value - stepField.step)
                numberField.refill(true)
            }
        }
        NumericValueField {
            id: numberField
            objectName: "step_value_field"
            // A whole number is held by an int.
            property int max_digits: 9
            field_name: stepField.field_name
            // A refusal is said beside the whole control: its minus and plus stay free to press.
            refusal_anchor: stepField
            Layout.fillWidth: true
            filter_kind: stepField.whole ? TextInsertionFilter.Integer : TextInsertionFilter.Float
            decimal: !stepField.whole
            min_value: stepField.min_value
            max_value: stepField.max_value
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            function shown_text() {
                return stepField.whole ? String(Math.round(stepField.value))
                                       : FieldRules.field_text(stepField.value.toFixed(stepField.precision))
            }
            function refill(always) {
                if (always || insertion_filter.held === "")
                    text = shown_text()
            }
            Component.onCompleted: refill(true)
            Connections {
                target: stepField
                function onValueChanged() { numberField.refill(false) }
                function onPrecisionChanged() { numberField.refill(false) }
                function onWholeChanged() { numberField.refill(false) }
            }
            onText_validate: {
                // Empty text or a lone "-" is no value yet, not 0.
                const v = stepField.whole ? FieldRules.parse_whole(numberField.text) : FieldRules.parse_decimal(numberField.text)
                if (v === undefined)
                    return
                stepField.edited(v)
                // The value as its owner took it (clamped, or as it was), in the form the field shows it.
                refill(true)
            }
        }
        Button {
            objectName: "step_plus"
            text: "+"
            Layout.preferredWidth: Metrics.dp(40)
            onClicked: {
                stepField.edited(stepField.value + stepField.step)
                numberField.refill(true)
            }
        }
    }
}

// The number stepper of the editors: the value between a minus and a plus button. A step stays within
// [min_value, max_value] (with the "int" filter it is truncated toward zero); a tap on the value opens
// the number editor dialog.
import QtQuick
import QtQuick.Layouts
import Velquist

RowLayout {
    id: root

    property real value: 0.0
    property real step_value: 1
    property real min_value: -Infinity
    property real max_value: Infinity
    property int precision: 0
    property string value_format: "{:.0f}"
    property string input_filter: "int"
    // The open number editor, or null.
    property var _editor: null

    function step(delta) {
        value = FieldRules.spin_step(value, delta, min_value, max_value, input_filter)
    }

    function open_editor() {
        let dialog = null
        dialog = AlertView.number_editor_popup("Edit Value", "", value, min_value, max_value, precision,
                                               input_filter, function (ok) {
            if (ok && dialog && dialog.content)
                root.value = Number(dialog.content.value)
            if (dialog)
                dialog.dismiss()
            root._editor = null
        })
        _editor = dialog
        return dialog
    }

    onPrecisionChanged: value_format = FieldRules.fixed_point_format(precision)
    Component.onCompleted: {
        if (precision !== 0)
            value_format = FieldRules.fixed_point_format(precision)
    }

    height: Metrics.dp(48)
    implicitHeight: Metrics.dp(48)
    spacing: 0

    TouchRippleIconButton {
        id: minus
        objectName: "minus"
        icon: "minus-circle"
        Layout.preferredWidth: Metrics.dp(48)
        Layout.preferredHeight: Metrics.dp(48)
        enabled: FieldRules.spin_minus_enabled(root.value, root.min_value, root.max_value)
        onReleased: root.step(-root.step_value)
    }
    ClickFieldLabel {
        id: label
        objectName: "value_label"
        Layout.alignment: Qt.AlignVCenter
        horizontalAlignment: Text.AlignHCenter
        text: FieldRules.format_fixed_point(root.value_format, root.value)
        onReleased: root.open_editor()
    }
    TouchRippleIconButton {
        id: plus
        objectName: "plus"
        icon: "plus-circle"
        Layout.preferredWidth: Metrics.dp(48)
        Layout.preferredHeight: Metrics.dp(48)
        enabled: FieldRules.spin_plus_enabled(root.value, root.min_value, root.max_value)
        onReleased: root.step(root.step_value)
    }
}

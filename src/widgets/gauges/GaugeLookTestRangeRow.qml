// A look editor's "min value:" and "max value:" test fields: each edit that is a number is applied at
// once; the minimum is bounded to -10000 .. the maximum, the maximum to the minimum .. 10000. Every look
// editor shows this row.
import QtQuick
import QtQuick.Controls
import Velquist

Row {
    id: row
    property var editor: null
    objectName: "test_range"
    width: parent ? parent.width : 0
    height: Metrics.dp(40)
    spacing: Metrics.dp(5)
    Label { text: "min value:"; height: row.height; verticalAlignment: Text.AlignVCenter }
    BoundedNumericTextField {
        objectName: "test_min"
        // A row of 40 dp holds the field's text only without the field's default paddings.
        width: Metrics.dp(80); height: Metrics.dp(28)
        anchors.verticalCenter: parent.verticalCenter
        topPadding: 0; bottomPadding: Metrics.dp(2)
        verticalAlignment: TextInput.AlignVCenter
        input_filter: "float"
        min_value: -10000; max_value: row.editor ? row.editor.test_max : 10000
        // At most 5 characters, 11 once the text holds a point: judged on the text it would hold.
        function max_length_for(t) { return /[.,]/.test(t) ? 11 : 5 }
        text: row.editor ? FieldRules.field_text(String(row.editor.test_min)) : ""
        onTextChanged: {
            const v = FieldRules.parse_decimal(text)
            if (row.editor && v !== undefined && v !== row.editor.test_min)
                row.editor.test_min = v
        }
    }
    Label { text: "max value:"; height: row.height; verticalAlignment: Text.AlignVCenter }
    BoundedNumericTextField {
        objectName: "test_max"
        width: Metrics.dp(80); height: Metrics.dp(28)
        anchors.verticalCenter: parent.verticalCenter
        topPadding: 0; bottomPadding: Metrics.dp(2)
        verticalAlignment: TextInput.AlignVCenter
        input_filter: "float"
        min_value: row.editor ? row.editor.test_min : -10000; max_value: 10000
        // At most 5 characters, 11 once the text holds a point: judged on the text it would hold.
        function max_length_for(t) { return /[.,]/.test(t) ? 11 : 5 }
        text: row.editor ? FieldRules.field_text(String(row.editor.test_max)) : ""
        onTextChanged: {
            const v = FieldRules.parse_decimal(text)
            if (row.editor && v !== undefined && v !== row.editor.test_max)
                row.editor.test_max = v
        }
    }
}

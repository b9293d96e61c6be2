// A look editor's "current value" test row: a slider over the editor's test range (re-clamped when the
// range changes) and the value as the preview shows it, in a font that shrinks for long texts.
import QtQuick
import QtQuick.Controls
import Velquist

Row {
    id: row
    property var editor: null
    objectName: "test_current_value"
    width: parent ? parent.width : 0
    height: Metrics.dp(40)
    spacing: Metrics.dp(5)
    Label { text: "current value"; width: row.width * 0.25; height: row.height; verticalAlignment: Text.AlignVCenter }
    Slider {
        objectName: "current_value_slider"
        width: row.width * 0.55
        from: row.editor ? row.editor.test_min : 0
        to: row.editor ? Math.max(row.editor.test_min, row.editor.test_max) : 1
        stepSize: 0.1
        value: row.editor ? row.editor.test_value : 0
        onMoved: row.editor.test_value = value
    }
    Label {
        objectName: "current_value_label"
        width: row.width * 0.2
        height: row.height
        verticalAlignment: Text.AlignVCenter
        text: row.editor ? row.editor.test_value_text : ""
        font.pixelSize: text.length > 6 ? Metrics.dp(15) * 6 / text.length : Metrics.dp(15)
    }
}

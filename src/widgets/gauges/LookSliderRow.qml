// A look editor's slider row: shows one look value (an item of a list value when `index` is set, an item
// of that item when `sub` is set too), times 100 for a percentage, and writes the moved value back.
import QtQuick
import QtQuick.Controls
import Velquist

SliderInputControl {
    id: row
    // The label in the font of the editor's other rows, enabled or not.
    label_font: reference_label.font
    Label { id: reference_label; visible: false }
    property var editor: null
    property string key: ""
    property int index: -1
    property int sub: -1
    property bool pct: false
    // [min, max] of the row; overrides min_value and max_value when set.
    property var range: null
    // Replaces the plain write (value as shown).
    property var write: null

    readonly property real source_value: {
        if (!editor || !editor.look)
            return 0
        let v = editor.look[key]
        if (index >= 0 && v !== undefined) v = v[index]
        if (sub >= 0 && v !== undefined) v = v[sub]
        const n = Number(v === undefined ? 0 : v)
        return pct ? n * 100 : n
    }

    function _write(v) {
        if (!editor)
            return
        if (typeof write === "function") {
            write(v)
            return
        }
        const stored = pct ? v / 100 : v
        if (index >= 0)
            editor.set_look_item(key, index, stored, sub)
        else
            editor.set_look_value(key, stored)
    }

    min_value: range ? range[0] : 0
    max_value: range ? range[1] : 100
    slider_step: 1
    max_text_length: 3
    height: Metrics.dp(40)
    onSource_valueChanged: if (Math.abs(value - source_value) > 1e-9) value = source_value
    Component.onCompleted: value = source_value
    onValueChanged: if (editor && !editor.syncing && Math.abs(value - source_value) > 1e-6) _write(value)
}

// A look editor's colour row for one colour of the look (an item of a list value when `index` is set).
import QtQuick
import Velquist

ColorSelector {
    id: row
    property var editor: null
    property string key: ""
    property int index: -1
    readonly property var source_value: {
        if (!editor || !editor.look)
            return [1, 1, 1, 1]
        const v = index >= 0 ? editor.look[key][index] : editor.look[key]
        return v === undefined ? [1, 1, 1, 1] : v
    }
    width: parent ? parent.width : 0
    selected_color: source_value
    onSelected_colorChanged: {
        if (!editor || editor.syncing || JSON.stringify(selected_color) === JSON.stringify(source_value))
            return
        if (index >= 0)
            editor.set_look_item(key, index, selected_color)
        else
            editor.set_look_value(key, selected_color)
    }
}

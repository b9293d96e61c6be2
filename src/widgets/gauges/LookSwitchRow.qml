// A look editor's switch row for one boolean of the look; `touch` replaces the plain write (a guarded
// switch refuses and goes back).
import QtQuick
import Velquist

LabelSwitch {
    id: row
    property var editor: null
    property string key: ""
    property int index: -1
    // What the switch shows; by default the look value.
    property var shown: null
    property var touch: null
    readonly property bool source_value: shown !== null ? Boolean(shown)
                                         : editor && editor.look ? Boolean(index >= 0 ? editor.look[key][index] : editor.look[key]) : false

    width: parent ? parent.width : 0
    onSource_valueChanged: if (active !== source_value) active = source_value
    Component.onCompleted: active = source_value
    onActiveChanged: {
        if (!editor || editor.syncing || active === source_value)
            return
        if (typeof touch === "function") {
            touch(active)
            active = source_value
            return
        }
        if (index >= 0)
            editor.set_look_item(key, index, active)
        else
            editor.set_look_value(key, active)
    }
}

// "channel_override_editor": a channel override map, edited in a "Customize Channel" dialog around the
// "Gauge Overrides" editor.
import QtQuick
import QtQuick.Controls
import Velquist

SettingsPanelRow {
    id: row
    property var _dialog: null

    ChannelOverrideSettingModel { id: model }

    Connections {
        target: model
        function onRestore_requested() {
            row.panel.set_value(row.row, model.defaults_text())
            if (row._dialog)
                row._dialog.dismiss()
            row._dialog = null
        }
    }

    function open_editor() {
        model.open(row.item, row.value)
        const content = editorComponent.createObject(null, { editor: model.editor })
        _dialog = AlertView.editor_popup("Customize Channel", content, function (save) {
            if (save)
                row.panel.set_value(row.row, model.save_text())
            if (row._dialog)
                row._dialog.dismiss()
            row._dialog = null
        }, { size: [Metrics.dp(450), Metrics.dp(500)], ok_label: "SAVE" })
        return _dialog
    }

    SettingItemLabel {
        anchors.fill: parent
        text: GaugeSettingItems.override_label(row.value)
        onReleased: row.open_editor()
    }

    Component { id: editorComponent; ChannelOverrideEditorView {} }
}

// The system presets of one mapping type by name and notes; releasing a row selects it.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

ListView {
    id: list
    property var presets_view: null
    clip: true
    spacing: Metrics.dp(10)
    model: presets_view ? presets_view.presets : []
    delegate: ItemDelegate {
        objectName: "preset_" + modelData.id
        width: ListView.view.width
        text: modelData.name + (modelData.notes ? "\n" + modelData.notes : "")
        onReleased: list.presets_view.select(modelData.id)
    }
}

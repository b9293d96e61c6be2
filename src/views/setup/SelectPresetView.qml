// The preset step: the system presets of the model's family.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

InfoView {
    id: root
    SystemPresetsList {
        anchors { fill: parent; leftMargin: Metrics.dp(15); topMargin: Metrics.dp(85); bottomMargin: Metrics.dp(75) }
        presets_view: root.step ? root.step.presets_view : null
    }
}

// The cellular step: the cellular settings panel.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

InfoView {
    id: root
    ScrollView {
        anchors { fill: parent; leftMargin: Metrics.dp(10); rightMargin: Metrics.dp(10); topMargin: Metrics.dp(60); bottomMargin: Metrics.dp(70) }
        CellSettingsPanel {
            width: root.width - Metrics.dp(20)
            panel: root.step ? root.step.cell_settings : null
        }
    }
}

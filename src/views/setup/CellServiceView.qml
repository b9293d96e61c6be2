// The cellular step: the cellular settings panel, in the forms' scroll view: a finger drags it (the APN
// fields below the fold come up), and the panel ends left of the scroll bar, which covers none of it.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

InfoView {
    id: root
    ScrollContainer {
        id: scroll
        objectName: "cell_service_scroll"
        anchors { fill: parent; leftMargin: Metrics.dp(10); rightMargin: Metrics.dp(10); topMargin: Metrics.dp(60); bottomMargin: Metrics.dp(70) }
        contentWidth: width
        contentHeight: cell.implicitHeight
        CellSettingsPanel {
            id: cell
            objectName: "cell_settings"
            width: scroll.width - scroll.bar_width
            panel: root.step ? root.step.cell_settings : null
        }
    }
}

import QtQuick
import QtQuick.Controls
import Velquist

// The "Gauge Type" tab: one row per gauge type.
GaugeSelectionViewBase {
    id: view
    ListView {
        id: list
        objectName: "gauge_type_list"
        anchors.fill: parent
        topMargin: Metrics.dp(15)
        clip: true
        model: view.rows
        ScrollBar.vertical: ScrollBar { width: Metrics.dp(15) }
        delegate: SelectableRow {
            width: list.width
            index: modelData.index
            name: modelData.name
            selected: modelData.selected
            onToggled: i => view.gauge_selected(i)
        }
    }
}

// A row of a single-selection list (SelectableRecycleBoxLayout): `index` is the data index the row
// shows (set it from the delegate's index); `selected` follows the list's selection.
import QtQuick
import Velquist

Item {
    id: row
    property int index: -1
    property bool selectable: true
    readonly property var selection_layout: ListView.view
    readonly property bool selected: selection_layout !== null && selection_layout !== undefined
                                     && selection_layout.selected_index === index && index >= 0

    function toggle_selection() {
        if (!selection_layout) {
            KitLog.warning("SelectableRecycleDataViewBase: Widget at index " + index + " has no parent during toggle_selection")
            return
        }
        if (selected)
            selection_layout.deselect_node(index)
        else
            selection_layout.select_node(index)
    }
}

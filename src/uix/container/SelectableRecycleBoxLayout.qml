// A vertical recycled list that keeps at most one selected row (rows: SelectableRecycleDataViewBase).
import QtQuick
import Velquist

ReloadRecycleView {
    id: list
    property int selected_index: -1

    function select_node(i) { selected_index = i }
    function deselect_node(i) { if (selected_index === i) selected_index = -1 }
    function clear_selection() { selected_index = -1 }
}

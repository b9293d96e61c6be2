import QtQuick
import QtQuick.Controls
import Velquist

// The list of a channel picker; `picker` is the SingleChannelSelectionView or MultiChannelSelectionView.
ListView {
    id: list
    property var picker
    objectName: "channel_list"
    topMargin: Metrics.dp(15)
    clip: true
    model: picker.rows
    ScrollBar.vertical: ScrollBar { width: Metrics.dp(15) }
    delegate: SelectableRow {
        width: list.width
        index: modelData.index
        name: modelData.text
        // Follows the picker's marks; the rows themselves change only when the channels do.
        selected: list.picker.selected_channels.indexOf(modelData.channel) >= 0
        show_cog: true
        onToggled: i => list.picker.channel_selected(i)
        onCustomize: i => list.picker.channel_customize(i)
    }
    // The picker's scroll position (1 at the top) says where its marked row lies; that row is brought
    // to the top, or as near as the list's end allows, so it always shows whole.
    function apply_scroll() {
        const marked = picker.rows.findIndex(row => row.selected)
        if (marked > 0 && picker.scroll_y < 1)
            positionViewAtIndex(marked, ListView.Beginning)
        else
            positionViewAtBeginning()
    }
    Connections {
        target: list.picker
        function onScroll_yChanged() { Qt.callLater(list.apply_scroll) }
    }
}

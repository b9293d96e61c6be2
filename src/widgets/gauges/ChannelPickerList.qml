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
        selected: modelData.selected
        show_cog: true
        onToggled: i => list.picker.channel_selected(i)
        onCustomize: i => list.picker.channel_customize(i)
    }
    // 1 at the top, 0 at the bottom.
    function apply_scroll() {
        const range = Math.max(0, contentHeight - height)
        contentY = -topMargin + (1 - picker.scroll_y) * range
    }
    Connections {
        target: list.picker
        function onScroll_yChanged() { Qt.callLater(list.apply_scroll) }
    }
}

// A tab panel whose tabs change through the tab bar only (dragging over a tab's content never swipes to
// another tab). add_widget(tab, index) inserts a tab counting positions from the end of the bar, as
// child indexes do: 0 (the default) puts it last.
// A tab is an Item with a `title` (its label text) and optionally `icon`; anything else is added to the
// panel itself.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

Item {
    id: panel

    property alias currentIndex: bar.currentIndex
    readonly property alias tab_bar: bar
    readonly property alias count: bar.count
    property var tabs: []
    property font font
    property bool allow_stretch: true
    property real fixed_tab_label_width: Metrics.dp(140)

    signal tab_switched(var tab)

    function add_widget(widget, index) {
        if (widget === null || widget === undefined || widget.title === undefined) {
            widget.parent = panel
            return
        }
        const n = tabs.length
        const pos = Math.max(0, Math.min(n, n - (index || 0)))
        const button = tab_button.createObject(null, { text: widget.title, tab: widget })
        bar.insertItem(pos, button)
        widget.parent = contents
        widget.visible = Qt.binding(function () { return bar.currentItem === button })
        const list = tabs.slice()
        list.splice(pos, 0, widget)
        tabs = list
    }

    function tab_at(i) { return i >= 0 && i < tabs.length ? tabs[i] : null }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0
        TabBar {
            id: bar
            objectName: "tabBar"
            Layout.fillWidth: true
            onCurrentIndexChanged: panel.tab_switched(panel.tab_at(currentIndex))
        }
        Item {
            id: contents
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
        }
    }

    Component {
        id: tab_button
        TabButton {
            property var tab
            font: panel.font
            width: panel.allow_stretch ? implicitWidth : panel.fixed_tab_label_width
        }
    }
}

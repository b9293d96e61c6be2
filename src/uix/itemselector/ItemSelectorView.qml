// A scrolling column of picture tiles of which the user turns one on: one tile per reference of
// item_references, made once when the selector is made. selected_item is the reference of the tile last
// turned on (null until one is); turning that tile off again leaves it.
import QtQuick
import QtQuick.Layouts
import Velquist

Item {
    id: root

    property var item_references: []
    property var selected_item: null
    readonly property alias grid: grid

    function _build() {
        for (const ref of item_references || []) {
            const t = tile_component.createObject(grid, {
                title: ref.title,
                image_source: ref.image_source,
                item_reference: ref
            })
            t.on_selected.connect(function (selected) {
                if (selected)
                    root.selected_item = t.item_reference
            })
        }
    }
    Component.onCompleted: _build()

    Component {
        id: tile_component
        ItemSelectionView {
            Layout.fillWidth: true
            Layout.preferredHeight: root.height * 0.3
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Metrics.dp(10)
        spacing: Metrics.dp(5)

        ScrollContainer {
            id: scroll
            objectName: "scroll"
            Layout.fillWidth: true
            Layout.preferredHeight: root.height * 0.6
            flickableDirection: Flickable.VerticalFlick
            contentWidth: width
            contentHeight: grid.implicitHeight + 2 * Metrics.dp(10)

            GridLayout {
                id: grid
                objectName: "grid"
                x: Metrics.dp(10)
                y: Metrics.dp(10)
                width: scroll.width - 2 * Metrics.dp(10) - scroll.bar_width
                columns: 1
                rowSpacing: Metrics.dp(10)
            }
        }
        Item { Layout.fillHeight: true }
    }
}

import QtQuick
import Velquist

// The overview gauge: one car per lap in a grid (5 units apart), filled row by row from the top left.
OverviewGaugeBase {
    id: gauge
    panel_grid: grid

    Item {
        id: grid
        objectName: "overview_grid"
        anchors.fill: parent
        readonly property real spacing: Metrics.dp(5)
        readonly property real cell_width: (width - (gauge.grid_cols - 1) * spacing) / Math.max(1, gauge.grid_cols)
        readonly property real cell_height: (height - (gauge.grid_rows - 1) * spacing) / Math.max(1, gauge.grid_rows)
        function layout_panels() {
            for (let i = 0; i < children.length; ++i) {
                const c = children[i]
                const row = Math.floor(i / Math.max(1, gauge.grid_cols))
                const col = i % Math.max(1, gauge.grid_cols)
                c.x = col * (cell_width + spacing)
                c.y = row * (cell_height + spacing)
                c.width = cell_width
                c.height = cell_height
            }
        }
        onChildrenChanged: layout_panels()
        onCell_widthChanged: layout_panels()
        onCell_heightChanged: layout_panels()
    }
}

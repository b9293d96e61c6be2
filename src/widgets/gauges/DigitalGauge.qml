import QtQuick
import Velquist

// The digital gauge: its read-out elements in a grid, row by row from the top left. The grid never lays
// out smaller than 50 x 50.
DigitalGaugeBase {
    id: gauge
    element_container: grid

    Grid {
        id: grid
        objectName: "digital_grid"
        width: Math.max(50, gauge.width)
        height: Math.max(50, gauge.height)
        columns: gauge.grid_columns
        rows: gauge.grid_rows
        spacing: gauge.grid_spacing
        flow: Grid.LeftToRight
    }
}

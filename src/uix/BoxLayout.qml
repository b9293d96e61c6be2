import QtQuick
import QtQuick.Layouts

// Children in a row (or a column) with padding and spacing; `background` is drawn behind them.
Item {
    id: root
    default property alias content: grid.data
    property int orientation: Qt.Horizontal
    property real spacing: 0
    property real padding: 0
    property Component background: null

    implicitWidth: grid.implicitWidth + 2 * padding
    implicitHeight: grid.implicitHeight + 2 * padding

    Loader {
        anchors.fill: parent
        sourceComponent: root.background
        z: -1
    }
    GridLayout {
        id: grid
        anchors.fill: parent
        anchors.margins: root.padding
        flow: root.orientation === Qt.Horizontal ? GridLayout.LeftToRight : GridLayout.TopToBottom
        rows: root.orientation === Qt.Horizontal ? 1 : -1
        columns: root.orientation === Qt.Horizontal ? -1 : 1
        rowSpacing: root.spacing
        columnSpacing: root.spacing
    }
}

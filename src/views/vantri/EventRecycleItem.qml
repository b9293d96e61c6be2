// A row of the events list: its RaceEventItem with padding and a faint line along the bottom.
import QtQuick
import Velquist

Item {
    id: row_item
    property var row: ({})
    signal selected()
    height: Metrics.dp(100)

    RaceEventItem {
        anchors.fill: parent
        anchors.leftMargin: Metrics.dp(10)
        anchors.rightMargin: Metrics.dp(10)
        anchors.topMargin: Metrics.dp(5)
        anchors.bottomMargin: Metrics.dp(5)
        row: row_item.row
        onSelected: row_item.selected()
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Qt.rgba(1, 1, 1, 0.4)
    }
}

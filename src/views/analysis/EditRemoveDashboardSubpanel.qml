import QtQuick
import QtQuick.Controls
import Velquist

// The edit row of a page's customisation menu, shown while the page is unlocked: a separator line,
// then "Add gauge", "Settings" and "Remove" centred.
Column {
    id: row
    signal add_gauge()
    signal edit_dashboard()
    signal remove_dashboard()
    spacing: Metrics.dp(5)

    Rectangle {
        width: row.width
        height: 1
        color: Qt.rgba(1, 1, 1, 0.2)
    }
    Item {
        width: row.width
        height: Metrics.dp(60)
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: Metrics.dp(40)
            VerticalIconButton {
                objectName: "add_gauge"
                width: Metrics.dp(40); height: Metrics.dp(40)
                icon: "shape-circle-plus"
                label_text: "Add gauge"
                onReleased: row.add_gauge()
            }
            VerticalIconButton {
                objectName: "page_settings"
                width: Metrics.dp(40); height: Metrics.dp(40)
                icon: "lead-pencil"
                label_text: "Settings"
                onReleased: row.edit_dashboard()
            }
            VerticalIconButton {
                objectName: "remove_page"
                width: Metrics.dp(40); height: Metrics.dp(40)
                icon: "card-remove-outline"
                label_text: "Remove"
                onReleased: row.remove_dashboard()
            }
        }
    }
}

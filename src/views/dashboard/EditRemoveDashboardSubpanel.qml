import QtQuick
import Velquist

// The menu's edit row, shown while the page is unlocked: a rule, then "Add gauge", "Settings" and "Remove".
Column {
    id: root
    property var add_gauge_cb: function () {}
    property var edit_dashboard_cb: function () {}
    property var remove_dashboard_cb: function () {}
    spacing: Metrics.dp(15)
    height: Metrics.dp(65)

    HLineSeparator { width: root.width }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: Metrics.dp(40)
        DashboardMenuIconButton {
            objectName: "menu_add_gauge"
            icon_name: "shape-circle-plus"
            caption: "Add gauge"
            onClicked: root.add_gauge_cb()
        }
        DashboardMenuIconButton {
            objectName: "menu_page_settings"
            icon_name: "lead-pencil"
            caption: "Settings"
            onClicked: root.edit_dashboard_cb()
        }
        DashboardMenuIconButton {
            objectName: "menu_remove_page"
            icon_name: "card-remove-outline"
            caption: "Remove"
            onClicked: root.remove_dashboard_cb()
        }
    }
}

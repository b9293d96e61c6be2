import QtQuick
import Velquist

// The customisation menu's only item, top to bottom: "Reset Session"; "Add", "Save", "Manage" and the
// lock; the edit row while unlocked; "More Settings". The logic is the dashboard's DashboardCustomization.
Column {
    id: root
    property DashboardCustomization customization: null
    readonly property bool dashboard_locked: customization ? customization.dashboard_locked : true
    spacing: Metrics.dp(15)

    ResetSessionButton {
        objectName: "menu_reset_session"
        width: root.width
        height: Metrics.dp(60)
        title_font_size: Metrics.dp(22)
        icon_size: height / 2
        onReleased: root.customization.reset_session()
    }
    Row {
        id: page_row
        anchors.horizontalCenter: parent.horizontalCenter
        // 30 dp apart where the menu is wide enough; closer in a narrower menu, so no button is cut off.
        spacing: Math.max(0, Math.min(Metrics.dp(30), (root.width - 4 * Metrics.dp(56)) / 3))
        DashboardMenuIconButton {
            objectName: "menu_add_page"
            icon_name: "card-plus-outline"
            caption: "Add"
            onClicked: root.customization.add_dashboard_from_preset()
        }
        DashboardMenuIconButton {
            objectName: "menu_save_page"
            icon_name: "monitor-share"
            caption: "Save"
            onClicked: root.customization.save_preset()
        }
        DashboardMenuIconButton {
            objectName: "menu_manage_presets"
            icon_name: "playlist-edit"
            caption: "Manage"
            onClicked: root.customization.manage_presets()
        }
        DashboardMenuIconButton {
            objectName: "menu_lock"
            icon_name: root.dashboard_locked ? "lock" : "lock-open-variant"
            caption: root.dashboard_locked ? "Locked" : "Unlocked"
            onClicked: root.customization.dashboard_locked = !root.dashboard_locked
        }
    }
    EditRemoveDashboardSubpanel {
        objectName: "menu_edit_row"
        width: root.width
        visible: !root.dashboard_locked
        add_gauge_cb: function () { root.customization.add_gauge() }
        edit_dashboard_cb: function () { root.customization.edit_dashboard() }
        remove_dashboard_cb: function () { root.customization.remove_dashboard() }
    }
    DashboardSettingsButton {
        objectName: "menu_more_settings"
        width: root.width
        height: Metrics.dp(60)
        onReleased: root.customization.open_preferences()
    }
}

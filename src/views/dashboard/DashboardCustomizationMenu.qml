import QtQuick
import Velquist

// The menu behind the dashboard's gear: a dropdown holding the DashboardButtonsPanel, its height forced
// by the page's lock.
FixedMDDropdownMenu {
    id: menu
    property DashboardCustomization customization: null
    width_mult: 5
    border_margin: Metrics.dp(10)
    forced_height: customization ? customization.menu_height : 0
    onAboutToShow: if (customization) customization.menu_about_to_open()
    onOpened: if (customization) customization.menu_state(true)
    onClosed: if (customization) customization.menu_state(false)
    contentItem: Item {
        clip: true
        DashboardButtonsPanel {
            objectName: "dashboard_buttons_panel"
            x: Metrics.dp(10)
            width: parent.width - 2 * Metrics.dp(10)
            customization: menu.customization
        }
    }
}

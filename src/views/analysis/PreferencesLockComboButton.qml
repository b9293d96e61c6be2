import QtQuick
import Velquist

// The gear (preferences) and lock buttons of a page host's top right corner.
Item {
    id: combo
    property bool locked: false
    signal on_preferences()
    signal on_toggle_lock()
    function brighten() { gear.brighten(); lock.brighten() }
    width: Metrics.dp(50)
    height: Metrics.dp(50)
    DashboardIconButton {
        id: gear
        objectName: "preferences_button"
        width: Metrics.dp(40); height: Metrics.dp(40)
        text: "\uf013"
        onClicked: combo.on_preferences()
    }
    DashboardLockButton {
        id: lock
        objectName: "lock_button"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        width: Metrics.dp(25); height: Metrics.dp(25)
        locked: combo.locked
        onClicked: combo.on_toggle_lock()
    }
}

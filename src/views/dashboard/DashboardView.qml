import QtQuick
import Velquist

// The live dashboard: pages in the carousel, the gauge bar on a black strip at the bottom, the page arrows,
// the gear and lock buttons, the first-use tips, the flag overlay and the alert bar. DashboardViewBase places
// the carousel and the bar and wires every part.
DashboardViewBase {
    id: root
    focus: true
    // The controls that lie over the pages: the gauges keep their read-outs clear of them.
    property list<Item> page_covers: [nav_left, nav_right, lock_combo]
    // The first-use tips of the dashboard lie here: over the pages and their controls, beneath the flag
    // and the alert bar, so a tip never hides a flag or a pit-to-car message.
    property Item help_layer: tip_layer
    Keys.onPressed: (event) => { root.on_key(event.key); event.accepted = false }

    Rectangle {
        anchors.fill: parent
        color: root.background_color
    }
    AnalysisCarousel {
        objectName: "carousel"
    }
    Rectangle {
        objectName: "gauge_bar_strip"
        x: 0
        y: root.gauge_bar_top
        width: root.width
        height: Metrics.dp(75)
        color: "black"
    }
    TripleGaugeBarBase {
        objectName: "gauge_bar"
    }
    // The last values before the logger was lost stay, dimmed, until data comes again.
    Rectangle {
        objectName: "stale_shade"
        visible: root.values_stale
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.6)
    }
    // Clear of the cells' gears while the page is edited: the dashboard finds its place.
    Rectangle {
        objectName: "stale_notice"
        visible: root.values_stale
        anchors.horizontalCenter: parent.horizontalCenter
        y: root.stale_notice_y
        width: Math.min(stale_text.implicitWidth + Metrics.dp(24), parent.width - Metrics.dp(220))
        height: stale_text.implicitHeight + Metrics.dp(12)
        onWidthChanged: root.set_stale_notice_size(width, height)
        onHeightChanged: root.set_stale_notice_size(width, height)
        radius: Metrics.dp(6)
        color: Qt.rgba(0.1, 0.1, 0.1, 0.85)
        Text {
            id: stale_text
            anchors.fill: parent
            anchors.margins: Metrics.dp(6)
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
            color: "white"
            font.pixelSize: Metrics.dp(16)
            text: "Logger disconnected: the values shown are the last received"
        }
    }
    IconButton {
        id: nav_left
        objectName: "nav_left"
        x: 0
        y: Metrics.dp(15)
        width: Metrics.dp(45); height: Metrics.dp(45)
        text: "\uf0d9"
        color: pressed ? AppTheme.default_accent_color : "white"
        onReleased: root.on_nav_left()
    }
    IconButton {
        id: nav_right
        objectName: "nav_right"
        x: root.width - width
        y: Metrics.dp(15)
        width: Metrics.dp(45); height: Metrics.dp(45)
        text: "\uf0da"
        color: pressed ? AppTheme.default_accent_color : "white"
        onReleased: root.on_nav_right()
    }
    // Top right with 20 dp around it, beside the right arrow rather than over it.
    PreferencesLockComboButton {
        id: lock_combo
        objectName: "lock_combo"
        anchors.top: parent.top
        anchors.topMargin: Metrics.dp(20)
        anchors.right: nav_right.left
        anchors.rightMargin: Metrics.dp(5)
        onOn_preferences: root._customize_dashboard()
        onOn_toggle_lock: root._toggle_lock()
    }
    DashboardCustomizationLayer {
        objectName: "customization_layer"
        customization: root.customization
        caller: lock_combo
    }
    Item {
        id: tip_layer
        objectName: "tip_layer"
        anchors.fill: parent
    }
    FullCourseFlagIndicator {
        objectName: "flag_overlay"
    }
    PopupAlertView {
        objectName: "alert_bar"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Metrics.dp(50)
    }
}

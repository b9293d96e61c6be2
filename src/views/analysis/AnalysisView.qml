import QtQuick
import QtQuick.Controls.Material
import Velquist

// The analysis screen: the page carousel, the gear and lock button, the arrows, the lap playback bar
// along the bottom and the laps fly-in on the right edge.
AnalysisViewBase {
    id: screen
    carousel: carousel
    playback: playback_bar
    flyin: laps_flyin
    lock_combo: combo

    onShow_help: function(key) { HelpInfo.help_popup(key, screen, "right_mid") }

    // While the bar is expanded the pages end above it; in a narrow window the arrows ride above it too.
    readonly property real bar_space: playback_bar.bar_visible ? playback_bar.height : 0
    readonly property real arrow_bottom: Metrics.dp(15) + (playback_bar.bar_visible && playback_bar.layout_mode !== 0 ? playback_bar.height : 0)

    Rectangle {
        anchors.fill: parent
        color: Qt.lighter(KitTheme.background_color, 2.0)
    }

    Item {
        id: pages_container
        anchors.fill: parent
        anchors.bottomMargin: screen.bar_space
        AnalysisCarousel {
            id: carousel
            objectName: "carousel"
            anchors.fill: parent
        }
    }

    PreferencesLockComboButton {
        id: combo
        objectName: "lock_combo"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: Metrics.dp(20)
        locked: screen.locked
        onOn_preferences: screen.open_preferences()
        onOn_toggle_lock: screen.toggle_lock()
    }

    component ArrowButton: IconButton {
        width: Metrics.dp(45)
        height: Metrics.dp(45)
        color: down ? KitTheme.accent_color : "white"
    }
    ArrowButton {
        objectName: "previous_page"
        x: Metrics.dp(15)
        y: screen.height - screen.arrow_bottom - height
        text: "\uf0d9"
        onClicked: screen.previous_page()
    }
    ArrowButton {
        objectName: "next_page"
        x: screen.width - Metrics.dp(15) - width - Metrics.dp(20)
        y: screen.height - screen.arrow_bottom - height
        text: "\uf0da"
        onClicked: screen.next_page()
    }

    DataPlaybackControl {
        id: playback_bar
        objectName: "playback"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }

    FlyinPanel {
        id: laps_flyin
        objectName: "laps_flyin"
        width: Metrics.dp(200)
        height: parent.height
        Column {
            SessionListView {
                objectName: "session_list"
                width: parent.width
                height: laps_flyin.height * 0.9
                model: screen.session_list
            }
            Item {
                width: parent.width
                height: Metrics.dp(40)
                ToolButton {
                    objectName: "add_session"
                    anchors.centerIn: parent
                    font.family: MdIcons.family
                    font.pixelSize: Metrics.sp(40)
                    text: MdIcons.glyph("plus-circle")
                    onClicked: screen.open_session_manager()
                }
            }
        }
        Rectangle {
            color: KitTheme.accent_color
            height: Metrics.dp(100)
            Label {
                anchors.centerIn: parent
                text: "Laps"
                rotation: 90
            }
        }
    }
}

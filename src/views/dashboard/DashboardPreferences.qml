import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

// The dashboard preferences dialog's content: "Detected Tracks", "Behavior", "Alerts" and, on Linux,
// "Camera Preferences", over a DashboardPreferences model.
Item {
    id: root
    property DashboardPreferencesModel model: null

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: Metrics.dp(10)
        anchors.rightMargin: Metrics.dp(10)
        anchors.topMargin: Metrics.dp(5)
        anchors.bottomMargin: Metrics.dp(5)
        spacing: 0
        TabBar {
            id: bar
            objectName: "preference_tabs"
            Layout.fillWidth: true
            Material.accent: Material.color(Material.primary, Material.Shade200)
            Repeater {
                model: root.model ? root.model.tabs : []
                TabButton {
                    id: tab
                    required property string modelData
                    text: modelData
                    font.pixelSize: Metrics.sp(20)
                    font.weight: Font.Light
                    // Its share of the bar, or its whole title when that is wider (the bar then scrolls):
                    // every tab shows its title whole in the same font.
                    width: Math.max(implicitWidth, (root.width - Metrics.dp(20)) / Math.max(1, bar.count))
                    contentItem: Label {
                        text: tab.text
                        font: tab.font
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: !tab.enabled ? tab.Material.hintTextColor
                                            : tab.down || tab.checked ? tab.Material.accentColor : tab.Material.foreground
                    }
                }
            }
        }
        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: bar.currentIndex
            TracksBrowser {
                objectName: "detected_tracks"
                browser: root.model ? root.model.tracks : null
            }
            SettingsPanel {
                objectName: "dashboard_behavior"
                model: root.model ? root.model.behavior : null
            }
            AlertRulesList {
                objectName: "dashboard_alerts"
                model: root.model ? root.model.alerts : null
            }
            Loader {
                active: root.model !== null && root.model.cameras !== null
                sourceComponent: CameraPreferencesView {
                    objectName: "camera_preferences"
                    model: root.model.cameras
                }
            }
        }
    }
}

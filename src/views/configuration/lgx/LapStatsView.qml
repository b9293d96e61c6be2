// The "Race Timing" tab (LapStatsModel): lap timing, distance units and predictive timing.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquist

ColumnLayout {
    id: tab
    objectName: "race_timing_tab"
    property LapStatsModel model: null
    spacing: Metrics.dp(20)

    // Rows of their own height: what does not fit scrolls with the whole tab.
    Column {
        id: rows
        Layout.fillWidth: true
        SettingsView {
            width: parent.width
            height: Metrics.dp(100)
            label_text: "Race Timing"
            help_text: "Enables lap/run timing for Circuit and Point to Point racing mode"
            BetterSwitch {
                objectName: "race_timing_switch"
                checked: tab.model ? tab.model.race_timing : false
                onToggled: tab.model.race_timing = checked
            }
        }
        SettingsView {
            width: parent.width
            height: Metrics.dp(100)
            label_text: "Distance"
            help_text: "Select Metric or Imperial units for calculated distance channel"
            BoundMappedSpinner {
                objectName: "distance_units"
                mapping: tab.model ? tab.model.distance_units : null
                onPicked: function (text) { tab.model.pick_distance_units(text) }
            }
        }
        SettingsView {
            width: parent.width
            height: Metrics.dp(100)
            label_text: "Predictive Timing"
            help_text: "Enables the predictive lap timer"
            BetterSwitch {
                objectName: "predictive_timing_switch"
                checked: tab.model ? tab.model.predictive_timing : false
                onToggled: tab.model.predictive_timing = checked
            }
        }
    }
    Item { Layout.fillHeight: true }
}

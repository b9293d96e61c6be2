// The "GPS" tab (GPSChannelsModel): sample rate, the warning pane, the six channel switches and the
// speed and altitude units.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquist

ColumnLayout {
    id: tab
    objectName: "gps_tab"
    property GPSChannelsModel model: null
    spacing: Metrics.dp(5)

    SampleRateSelectorView {
        Layout.fillWidth: true
        Layout.preferredHeight: Metrics.dp(50)
        Layout.margins: Metrics.dp(5)
        model: tab.model ? tab.model.sr : null
    }

    RowLayout {
        id: warningPane
        objectName: "gps_warning_pane"
        // Raw pixels, 20 per warning line.
        readonly property real pane_height: tab.model ? tab.model.warning_height : 0
        Layout.fillWidth: true
        // At least the icon's room: a pane of one line would cut the icon's glyph at the header below.
        Layout.preferredHeight: Math.max(pane_height, Metrics.dp(30))
        visible: pane_height > 0
        IconButton {
            // Its glyph is as high as the button, and its line a little higher: a size of its own keeps
            // the pane's layout from chasing it, and the glyph stays inside the pane.
            implicitHeight: Metrics.dp(50)
            Layout.preferredWidth: Metrics.dp(100)
            Layout.preferredHeight: Math.min(Metrics.dp(50), Math.max(warningPane.pane_height, Metrics.dp(30)) * 0.75)
            text: warningPane.pane_height > 0 ? "\uf071" : ""
            color: ColorScheme.alert
        }
        Label {
            objectName: "gps_warning_text"
            Layout.fillWidth: true
            text: tab.model ? tab.model.warning_text : ""
            horizontalAlignment: Text.AlignLeft
            textFormat: Text.PlainText
            elide: Text.ElideNone
        }
    }

    HSeparator {
        Layout.fillWidth: true
        Layout.preferredHeight: Metrics.dp(40)
        text: "Channels"
    }

    // The channel rows at their own height: what does not fit scrolls with the whole tab.
    Item {
        Layout.fillWidth: true
        Layout.preferredHeight: grid.implicitHeight + Metrics.dp(10)
        GridLayout {
            id: grid
            x: Metrics.dp(5)
            y: Metrics.dp(5)
            width: parent.width - Metrics.dp(10)
            columns: 3
            rowSpacing: Metrics.dp(10)
            columnSpacing: Metrics.dp(10)
            Repeater {
                model: tab.model ? tab.model.channel_labels.length : 0
                delegate: Item {
                    required property int index
                    Layout.row: index
                    Layout.column: 0
                    Layout.fillWidth: true
                    Layout.preferredHeight: Metrics.dp(50)
                    Label {
                        anchors.fill: parent
                        text: tab.model.channel_labels[index]
                        horizontalAlignment: Text.AlignRight
                        verticalAlignment: Text.AlignVCenter
                    }
                }
            }
            Repeater {
                model: tab.model ? tab.model.channel_labels.length : 0
                delegate: BetterSwitch {
                    required property int index
                    objectName: "gps_switch_" + index
                    Layout.row: index
                    Layout.column: 1
                    Layout.alignment: Qt.AlignHCenter
                    checked: tab.model.channel_enabled[index]
                    onToggled: tab.model.set_channel(index, checked)
                }
            }
            BoundMappedSpinner {
                objectName: "gps_speed_units"
                Layout.row: 1
                Layout.column: 2
                Layout.preferredWidth: Math.max(Metrics.dp(130), implicitWidth)
                Layout.preferredHeight: Metrics.dp(30)
                mapping: tab.model ? tab.model.speed_units : null
                onPicked: function (text) { tab.model.pick_speed_units(text) }
            }
            BoundMappedSpinner {
                objectName: "gps_altitude_units"
                Layout.row: 2
                Layout.column: 2
                Layout.preferredWidth: Math.max(Metrics.dp(130), implicitWidth)
                Layout.preferredHeight: Metrics.dp(30)
                mapping: tab.model ? tab.model.altitude_units : null
                onPicked: function (text) { tab.model.pick_altitude_units(text) }
            }
        }
    }
    Item { Layout.fillHeight: true }
}

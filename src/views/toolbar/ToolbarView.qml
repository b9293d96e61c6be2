// The strip across the top of the main window: the menu button, the track-detection text, the status
// text over the progress fill (a tap shows it whole), and the logging, GPS, telemetry-uplink and data-receive
// icons. Its state lives in `controller`; the application feeds that and listens to on_main_menu.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

Item {
    id: toolbar

    readonly property ToolbarController controller: ctl
    signal on_main_menu()

    implicitHeight: ctl.toolbar_height
    height: ctl.toolbar_height
    // What the status label may take at most: the row beside the menu and indicator clusters, less what the
    // track text beside it needs.
    readonly property real status_room: Math.max(Metrics.dp(250), width - Metrics.dp(80) - Metrics.dp(110) - 3 * Metrics.sp(2)
                                                  - (ctl.track_text === "" ? 0 : trackMetrics.advanceWidth + Metrics.dp(16)))

    TextMetrics {
        id: trackMetrics
        font.pixelSize: Metrics.sp(15)
        text: ctl.track_text
    }

    ToolbarController {
        id: ctl
        onOn_main_menu: toolbar.on_main_menu()
    }

    function updateWidth() { ctl.on_width(toolbar.width, Window.width, Window.height); }
    onWidthChanged: updateWidth()
    Connections {
        target: toolbar.Window.window
        function onHeightChanged() { toolbar.updateWidth(); }
    }
    Component.onCompleted: updateWidth()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            objectName: "toolbar_row"
            Layout.fillWidth: true
            Layout.preferredHeight: Metrics.dp(40)
            spacing: Metrics.sp(2)

            // The whole cluster opens the menu, not only the icon.
            RowLayout {
                objectName: "menu_cluster"
                Layout.fillWidth: false
                Layout.preferredWidth: Metrics.dp(80)
                Layout.fillHeight: true
                spacing: 0
                AbstractButton {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    background: null
                    onReleased: ctl.mainMenu()
                }
                ToolButton {
                    objectName: "menu_button"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    padding: 0
                    font.family: MdIcons.family
                    font.pixelSize: Metrics.dp(24)
                    text: MdIcons.glyph("menu")
                    onReleased: ctl.mainMenu()
                }
                AbstractButton {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    background: null
                    onReleased: ctl.mainMenu()
                }
            }

            Item {
                id: middle
                objectName: "middle_container"
                Layout.fillWidth: !ctl.narrow
                Layout.preferredWidth: ctl.narrow ? 0 : -1
                Layout.maximumWidth: ctl.narrow ? 0 : Number.POSITIVE_INFINITY
                Layout.fillHeight: true
            }

            ProgressLabel {
                id: progress
                objectName: "prog_status"
                Layout.fillWidth: ctl.narrow
                // 250 dp, or as much as a longer text needs (a port's reason and what to do) of the room the
                // track text leaves.
                Layout.preferredWidth: ctl.narrow ? -1 : Math.min(Math.max(Metrics.dp(250), text_width + Metrics.dp(24)), toolbar.status_room)
                Layout.fillHeight: true
                text: ctl.status_text
                text_color: ctl.status_text_color.valid ? ctl.status_text_color : Material.foreground
                value: ctl.progress_value
                // The label cuts a long text short (a port's reason and what to do about it): a tap shows it whole.
                TapHandler {
                    onTapped: if (progress.text !== "") statusDetail.open()
                }
            }

            RowLayout {
                objectName: "indicator_cluster"
                Layout.fillWidth: false
                Layout.preferredWidth: Metrics.dp(110)
                Layout.fillHeight: true
                spacing: 0
                Repeater {
                    model: [
                        { name: "logging", icon: "record-circle" },
                        { name: "gps", icon: "crosshairs-gps" },
                        { name: "telemetry", icon: "cloud-upload" },
                        { name: "data_rx", icon: "transfer-down" }
                    ]
                    Label {
                        required property var modelData
                        objectName: "indicator_" + modelData.name
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        font.family: MdIcons.family
                        font.pixelSize: Metrics.dp(22)
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        text: MdIcons.glyph(modelData.icon)
                        color: modelData.name === "logging" ? ctl.logging_color
                             : modelData.name === "gps" ? ctl.gps_color
                             : modelData.name === "telemetry" ? ctl.telemetry_color
                             : ctl.data_rx_color
                    }
                }
            }
        }

        Item {
            id: bottom
            objectName: "bottom_container"
            Layout.fillWidth: true
            Layout.preferredHeight: ctl.narrow ? Metrics.dp(40) : 0
        }
    }

    // The whole status text under the status label, wrapped, kept inside the window; a tap anywhere closes it.
    Popup {
        id: statusDetail
        objectName: "status_detail"
        parent: progress
        y: progress.height
        x: (progress.width - width) / 2
        margins: Metrics.dp(8)
        padding: Metrics.dp(12)
        width: Math.min(detailText.implicitWidth + leftPadding + rightPadding, Metrics.dp(480))
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Rectangle {
            color: ColorScheme.mediumBackground
            border.color: ColorScheme.accent
            radius: Metrics.dp(4)
        }
        contentItem: Label {
            id: detailText
            objectName: "status_detail_text"
            text: ctl.status_text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Metrics.sp(15)
            color: progress.text_color
            TapHandler {
                onTapped: statusDetail.close()
            }
        }
    }

    // Moves between the middle of the row and the lower row as the toolbar turns narrow.
    StateToolbarItem {
        id: stateItem
        objectName: "state_item"
        parent: ctl.narrow ? bottom : middle
        anchors.fill: parent
        text: ctl.track_text
        text_color: toolbar.Material.foreground
    }
}

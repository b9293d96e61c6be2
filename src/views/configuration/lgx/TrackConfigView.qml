// The "Race Tracks" tab (TrackConfigModel): the automatic-detection switch over the sub-screen the
// model shows: the track database, the single track, the custom track or the manual targets.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

Item {
    id: tab
    property TrackConfigModel model: null
    readonly property string current: model ? model.current_screen : ""

    SettingsView {
        id: autoRow
        anchors { left: parent.left; right: parent.right; top: parent.top }
        anchors { leftMargin: Metrics.dp(10); rightMargin: Metrics.dp(10); topMargin: Metrics.dp(25) }
        label_text: "Automatic race track detection"
        help_text: tab.model ? tab.model.auto_detect_help : ""
        SettingsSwitch {
            objectName: "track_auto_detect"
            checked: tab.model ? tab.model.auto_detect : false
            onToggled: tab.model.set_auto_detect(checked)
        }
    }

    Item {
        id: area
        objectName: "track_screen_area"
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
        height: parent.height * 0.8

        Loader {
            anchors.fill: parent
            active: tab.current === "automatic"
            sourceComponent: TrackCollectionList {
                objectName: "track_database_screen"
                editor: tab.model.automatic_screen.collection
            }
        }
        Loader {
            anchors.fill: parent
            active: tab.current === "single"
            sourceComponent: singleScreen
        }
        Loader {
            anchors.fill: parent
            active: tab.current === "custom"
            sourceComponent: customScreen
        }
        Loader {
            anchors.fill: parent
            active: tab.current === "manual"
            sourceComponent: manualScreen
        }
    }

    // The configuration's track as a row, or the message when there is none, with the buttons beneath:
    // one centred column, so the buttons never lie over the message.
    component ConfiguredTrack: Item {
        id: configured
        property var screen: null
        default property alias buttons: buttonRow.data
        Column {
            anchors { verticalCenter: parent.verticalCenter; left: parent.left; right: parent.right }
            anchors { leftMargin: Metrics.dp(20); rightMargin: Metrics.dp(20) }
            spacing: Metrics.dp(20)
            Label {
                objectName: "track_message"
                width: parent.width
                visible: text !== ""
                font.pixelSize: Metrics.dp(25)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                color: AppTheme.default_foreground_color
                text: configured.screen ? configured.screen.message : ""
            }
            SelectableTrackViewItem {
                objectName: "configured_track_row"
                width: parent.width
                visible: configured.screen !== null && configured.screen.has_track
                interactive: false
                row: configured.screen ? configured.screen.track_row : ({})
            }
            Row {
                id: buttonRow
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: Metrics.dp(50)
            }
        }
    }

    Component {
        id: singleScreen
        ConfiguredTrack {
            id: single
            objectName: "single_track_screen"
            screen: tab.model.single_screen
            TouchRippleIconButton {
                objectName: "single_track_edit"
                width: Metrics.dp(40)
                height: Metrics.dp(40)
                glyph_size: Metrics.dp(30)
                icon: "square-edit-outline"
                onReleased: single.screen.open_select_dialog()
            }
            Dialog {
                id: selectDialog
                objectName: "select_track_dialog"
                parent: Overlay.overlay
                anchors.centerIn: parent
                width: Math.min(parent ? parent.width : Metrics.dp(500), Metrics.dp(500))
                height: Math.min(parent ? parent.height : Metrics.dp(650), Metrics.dp(650))
                modal: true
                title: "Select a track"
                readonly property bool wanted: single.screen !== null && single.screen.select_browser !== null
                onWantedChanged: wanted ? open() : close()
                onClosed: if (wanted) single.screen.close_select_dialog()
                Loader {
                    anchors { fill: parent; leftMargin: Metrics.dp(10); rightMargin: Metrics.dp(10) }
                    active: selectDialog.wanted
                    sourceComponent: TracksBrowser { browser: single.screen.select_browser }
                }
                footer: DialogButtonBox {
                    Button { text: "CANCEL"; flat: true; onClicked: single.screen.close_select_dialog() }
                    Button { objectName: "select_track_save"; text: "SAVE"; flat: true; onClicked: single.screen.save_selection() }
                }
            }
        }
    }

    Component {
        id: customScreen
        ConfiguredTrack {
            id: custom
            objectName: "custom_track_screen"
            screen: tab.model.custom_screen
            TouchRippleIconButton {
                objectName: "custom_track_build"
                width: Metrics.dp(40)
                height: Metrics.dp(40)
                glyph_size: Metrics.dp(30)
                icon: "plus-circle"
                onReleased: custom.screen.open_builder()
            }
            TouchRippleIconButton {
                objectName: "custom_track_edit"
                width: Metrics.dp(40)
                height: Metrics.dp(40)
                glyph_size: Metrics.dp(30)
                icon: "square-edit-outline"
                onReleased: custom.screen.show_advanced_editor()
            }
            Dialog {
                id: builderDialog
                objectName: "track_builder_dialog"
                parent: Overlay.overlay
                anchors.centerIn: parent
                width: Math.min(parent ? parent.width : Metrics.dp(700), Metrics.dp(700))
                height: Math.min(parent ? parent.height : Metrics.dp(500), Metrics.dp(500))
                modal: true
                title: "Track Builder"
                readonly property bool wanted: custom.screen !== null && custom.screen.builder !== null
                onWantedChanged: wanted ? open() : close()
                onClosed: if (wanted) custom.screen.close_builder()
                Loader {
                    anchors.fill: parent
                    active: builderDialog.wanted
                    sourceComponent: TrackBuilderPanel { builder: custom.screen.builder }
                }
                footer: DialogButtonBox {
                    Button { text: "CANCEL"; flat: true; onClicked: custom.screen.close_builder() }
                }
            }
        }
    }

    Component {
        id: manualScreen
        Item {
            id: manual
            objectName: "manual_track_screen"
            readonly property var screen: tab.model.manual_screen
            ColumnLayout {
                anchors.fill: parent
                spacing: 0
                SettingsView {
                    Layout.fillWidth: true
                    Layout.preferredHeight: manual.height * 0.2
                    label_text: "Separate start and finish lines"
                    help_text: "Enable for Stage, Hill Climb or AutoX type courses"
                    SettingsSwitch {
                        objectName: "track_separate"
                        checked: manual.screen.separate
                        onToggled: manual.screen.set_separate(checked)
                    }
                }
                SectorPointView {
                    objectName: "track_start_row"
                    Layout.fillWidth: true
                    Layout.preferredHeight: manual.height * 0.8 * 0.15
                    target: manual.screen.start_row
                }
                SectorPointView {
                    objectName: "track_finish_row"
                    Layout.fillWidth: true
                    Layout.preferredHeight: manual.height * 0.8 * 0.15
                    target: manual.screen.finish_row
                }
                ScrollView {
                    id: sectors
                    Layout.fillWidth: true
                    Layout.preferredHeight: manual.height * 0.8 * 0.6
                    contentWidth: availableWidth
                    clip: true
                    Rectangle {
                        width: sectors.availableWidth
                        height: Math.max(sectorColumn.height, sectors.height)
                        color: Qt.rgba(0.1, 0.1, 0.1, 1)
                        Column {
                            id: sectorColumn
                            width: parent.width
                            Repeater {
                                model: manual.screen.sector_rows
                                delegate: SectorPointView {
                                    objectName: "track_sector_row"
                                    required property var modelData
                                    width: sectorColumn.width
                                    height: manual.height * 0.12
                                    target: modelData
                                }
                            }
                        }
                    }
                }
            }
            TouchRippleIconButton {
                objectName: "manual_track_back"
                anchors { left: parent.left; bottom: parent.bottom; margins: Metrics.sp(10) }
                width: Metrics.sp(48)
                height: Metrics.sp(48)
                glyph_size: Metrics.sp(48)
                icon: "arrow-left-circle"
                onReleased: manual.screen.show_custom_editor()
            }
        }
    }
}

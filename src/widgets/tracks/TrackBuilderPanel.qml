import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

// The track builder's screens over its logic (`builder`): the creation prompt, the nearby tracks, the
// track type, the GPS walk and the naming.
Item {
    id: root
    property TrackBuilderView builder: null
    readonly property string screen: builder ? builder.current_screen : ""

    // The creation prompt.
    Item {
        objectName: "builder_intro"
        anchors.fill: parent
        visible: root.screen === "intro"
        Image {
            anchors.fill: parent
            fillMode: Image.Stretch
            source: root.builder ? root.builder.picture("track_prompt.jpg") : ""
        }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: parent.height * 0.2
            color: ColorScheme.darkBackgroundTranslucent
            Label {
                anchors.centerIn: parent
                // Wrapped: the dashboard's setup dialog is narrower than the question.
                width: parent.width - Metrics.dp(20)
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: Metrics.dp(20)
                text: "We did not detect a race track nearby. Create a custom track?"
            }
        }
        Row {
            anchors { bottom: parent.bottom; horizontalCenter: parent.horizontalCenter; bottomMargin: Metrics.dp(10) }
            spacing: Metrics.dp(10)
            Button {
                objectName: "builder_no_thanks"
                height: Metrics.dp(50)
                leftPadding: Metrics.dp(70); rightPadding: Metrics.dp(70)
                text: "No thanks"
                onClicked: root.builder.on_track_creation_prompt(false)
            }
            Button {
                objectName: "builder_lets_go"
                height: Metrics.dp(50)
                leftPadding: Metrics.dp(70); rightPadding: Metrics.dp(70)
                text: "Let's go"
                onClicked: root.builder.on_track_creation_prompt(true)
            }
        }
    }

    // The nearby tracks.
    Loader {
        anchors.fill: parent
        active: root.screen === "existing"
        sourceComponent: TracksBrowser { browser: root.builder ? root.builder.existing_browser : null }
    }

    // The track type: two halves, each its picture with its button beneath it, clear of what it shows.
    Item {
        id: track_types
        objectName: "builder_track_type"
        anchors.fill: parent
        visible: root.screen === "track_type"
        readonly property real gap: Metrics.sp(10)
        Repeater {
            model: [{picture: "circuit_racing.jpg", title: "Circuit", type: "circuit"},
                    {picture: "point_point_racing.jpg", title: "Autocross", type: "point2point"}]
            Item {
                required property var modelData
                required property int index
                x: index * (width + track_types.gap)
                width: (track_types.width - track_types.gap) / 2
                height: track_types.height
                Image {
                    objectName: "builder_picture_" + modelData.type
                    anchors { left: parent.left; right: parent.right; top: parent.top; bottom: type_button.top; bottomMargin: Metrics.dp(8) }
                    fillMode: Image.Stretch
                    source: root.builder ? root.builder.picture(modelData.picture) : ""
                }
                FitButton {
                    id: type_button
                    objectName: "builder_type_" + modelData.type
                    anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom }
                    width: Math.min(parent.width * 0.6, Metrics.dp(220))
                    height: Metrics.dp(50)
                    // Filled with the accent colour, as the kit's AccentButton: plainly a button.
                    Material.background: Material.accent
                    Material.foreground: ColorScheme.text_on(Material.accent)
                    font.pixelSize: Metrics.dp(16)
                    text: modelData.title
                    onClicked: root.builder.on_track_type_selected(modelData.type)
                }
            }
        }
    }

    // The GPS walk.
    Loader {
        anchors.fill: parent
        active: root.screen === "map_creator"
        sourceComponent: Rectangle {
            id: walk
            // Null once the builder has gone (its dialog closing).
            readonly property var creator: root.builder ? root.builder.map_creator : null
            color: ColorScheme.widgetBackgroundTranslucent
            RowLayout {
                anchors { fill: parent; margins: Metrics.dp(10) }
                spacing: Metrics.dp(10)
                Item {
                    Layout.preferredWidth: parent.width * 0.7
                    Layout.fillHeight: true
                    TrackMapView {
                        id: mapView
                        objectName: "builder_map"
                        anchors.fill: parent
                        Component.onCompleted: walk.creator.map_view = mapView
                    }
                    Label {
                        anchors { left: parent.left; right: parent.right; bottom: parent.bottom }
                        height: parent.height * 0.2
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: walk.creator ? walk.creator.help_text : ""
                    }
                    Label {
                        anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }
                        height: parent.height * 0.1
                        horizontalAlignment: Text.AlignHCenter
                        text: walk.creator ? walk.creator.info_text : ""
                    }
                    Row {
                        anchors { left: parent.left; top: parent.top }
                        spacing: Metrics.dp(5)
                        Text { font.family: "Font Awesome 5 Free"; font.styleName: "Solid"; font.pixelSize: Metrics.dp(25); text: "\uf10b"; color: walk.creator ? walk.creator.internal_color : "transparent" }
                        Text { font.family: "Font Awesome 5 Free"; font.styleName: "Solid"; font.pixelSize: Metrics.dp(25); text: "\uf041"; color: walk.creator ? walk.creator.gps_color : "transparent" }
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    spacing: Metrics.dp(20)
                    Button { Layout.fillWidth: true; Layout.fillHeight: true; text: walk.creator ? walk.creator.start_text : ""; enabled: walk.creator ? walk.creator.start_enabled : false; onClicked: walk.creator.press_start() }
                    Button { Layout.fillWidth: true; Layout.fillHeight: true; text: "Sector"; enabled: walk.creator ? walk.creator.sector_enabled : false; onClicked: walk.creator.press_sector() }
                    Button { Layout.fillWidth: true; Layout.fillHeight: true; text: walk.creator ? walk.creator.finish_text : ""; enabled: walk.creator ? walk.creator.finish_enabled : false; onClicked: walk.creator.press_finish() }
                }
            }
            Connections {
                target: walk.creator
                function onConfirm_requested(title, message) {
                    AlertView.confirm_popup(title, message, function (ok) { walk.creator.answer_confirm(ok) })
                }
                function onToast(text) { Toast.show(text) }
            }
        }
    }

    // The naming.
    Loader {
        anchors.fill: parent
        active: root.screen === "track_customization"
        sourceComponent: RowLayout {
            readonly property var naming: root.builder ? root.builder.customization : null
            spacing: Metrics.sp(20)
            RaceTrackView {
                Layout.preferredWidth: parent.width * 0.4
                Layout.fillHeight: true
                track: naming ? naming.track : ({})
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.fillHeight: true
                color: ColorScheme.darkBackground
                Column {
                    anchors { fill: parent; margins: Metrics.sp(20) }
                    spacing: Metrics.sp(20)
                    Row {
                        width: parent.width
                        height: parent.height * 0.15
                        Label { width: parent.width * 0.35; height: parent.height; horizontalAlignment: Text.AlignRight; verticalAlignment: Text.AlignVCenter; rightPadding: Metrics.dp(10); text: "Name" }
                        TextField {
                            id: nameField
                            width: parent.width * 0.65
                            FieldLimit { field: nameField; max_length: 60 }
                            placeholderText: "Give your track a name"
                            text: naming ? naming.track_name : ""
                            onTextEdited: naming.track_name = text
                            KeyNavigation.tab: configField
                        }
                    }
                    Row {
                        width: parent.width
                        height: parent.height * 0.15
                        Label { width: parent.width * 0.35; height: parent.height; horizontalAlignment: Text.AlignRight; verticalAlignment: Text.AlignVCenter; rightPadding: Metrics.dp(10); text: "Configuration" }
                        TextField {
                            id: configField
                            width: parent.width * 0.65
                            FieldLimit { field: configField; max_length: 60 }
                            placeholderText: "Main / short-track / etc."
                            text: naming ? naming.track_configuration : ""
                            onTextEdited: naming.track_configuration = text
                            KeyNavigation.tab: nameField
                        }
                    }
                    Button { text: "Finish"; onClicked: naming.finish() }
                }
            }
        }
    }
}

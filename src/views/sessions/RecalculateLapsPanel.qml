import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

// The "Recalculate Laps" dialog's content: "Select Track" (tracks near the session's trace), "Custom
// Start/Finish" (start and finish picked on the trace) and "Recalculation" (the progress on the track).
Item {
    id: root
    property RecalculateLapsView model: null
    readonly property var titles: ({ "track_selector": "Select Track", "custom_startfinish": "Custom Start/Finish",
                                     "recalculation_progress": "Recalculation" })

    ColumnLayout {
        anchors.fill: parent
        TabBar {
            id: tabs
            Layout.fillWidth: true
            Repeater {
                model: root.model ? root.model.tabs : []
                TabButton {
                    required property string modelData
                    text: root.titles[modelData] || modelData
                    onClicked: root.model.enter_tab(modelData)
                }
            }
            currentIndex: root.model ? root.model.tabs.indexOf(root.model.current_tab) : 0
        }
        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: root.model ? ["track_selector", "custom_startfinish", "recalculation_progress"].indexOf(root.model.current_tab) : 0
            ListView {
                objectName: "nearby_tracks"
                clip: true
                model: root.model ? root.model.nearby_track_rows : []
                delegate: ItemDelegate {
                    required property var modelData
                    width: ListView.view.width
                    text: modelData.name
                    onClicked: root.model.select_tracks([modelData.track_id])
                }
            }
            ColumnLayout {
                RaceTrackView {
                    id: custom_map
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Component.onCompleted: if (root.model) root.model.set_custom_map(custom_map)
                }
                RowLayout {
                    Label { text: root.model ? root.model.start_label : "" }
                    Slider {
                        Layout.fillWidth: true
                        from: 0; to: root.model ? Math.max(0, root.model.point_count - 1) : 0
                        stepSize: 1
                        onMoved: root.model.set_start_index(value)
                    }
                }
                RowLayout {
                    CheckBox {
                        text: "Finish"
                        checked: root.model ? root.model.finish_enabled : false
                        onToggled: root.model.set_finish_enabled(checked)
                    }
                    Slider {
                        Layout.fillWidth: true
                        enabled: root.model ? root.model.finish_enabled : false
                        from: 0; to: root.model ? Math.max(0, root.model.point_count - 1) : 0
                        stepSize: 1
                        onMoved: root.model.set_finish_index(value)
                    }
                }
            }
            ColumnLayout {
                RaceTrackView {
                    id: progress_map
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Component.onCompleted: if (root.model) root.model.set_progress_map(progress_map)
                }
                Label {
                    Layout.alignment: Qt.AlignHCenter
                    text: root.model ? root.model.progress_message : ""
                }
                ProgressBar {
                    Layout.fillWidth: true
                    from: 0; to: 100
                    value: root.model && root.model.progress_value !== "" ? Number(root.model.progress_value) : 0
                }
            }
        }
    }
}

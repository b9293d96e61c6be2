// The form of a new event (EventEditorContent): title, private flag, start and end date and time through
// the date and time pickers, and the venue from the track catalogue.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

ScrollView {
    id: root
    property EventEditorContent form: null
    readonly property bool narrow: availableWidth - Metrics.dp(180) < Metrics.dp(148)
    property string _date_field: ""
    property string _time_field: ""
    property var _track_dialog: null
    ScrollBar.vertical.width: Metrics.dp(10)
    contentWidth: availableWidth

    BetterMDDatePicker {
        id: datePicker
        onOn_save: (date) => {
            const text = root.form.date_text(date.getFullYear(), date.getMonth() + 1, date.getDate())
            if (root._date_field === "start") root.form.start_date = text
            else root.form.end_date = text
        }
    }
    BetterMDTimePicker {
        id: timePicker
        onOn_save: (hour, minute) => {
            const text = root.form.time_text(hour, minute)
            if (root._time_field === "start") root.form.start_time = text
            else root.form.end_time = text
        }
    }
    function open_date(which) {
        _date_field = which
        const parts = form.date_parts(which === "start" ? form.start_date : form.end_date)
        if (parts.year !== undefined) datePicker.set_date(parts.day, parts.month, parts.year)
        datePicker.open()
    }
    function open_time(which) {
        _time_field = which
        const parts = form.time_parts(which === "start" ? form.start_time : form.end_time)
        if (parts.hour !== undefined) timePicker.set_time(parts.hour, parts.minute)
        timePicker.open()
    }

    Component {
        id: trackSelection
        Item {
            TracksBrowser {
                anchors.fill: parent
                anchors.margins: Metrics.dp(10)
                browser: root.form.track_selector
            }
        }
    }
    function open_track_selection() {
        form.prepare_track_selection()
        if (!_track_dialog) {
            _track_dialog = AlertView.dialog_popup("Select Track", trackSelection.createObject(null), [
                ["CANCEL", function (d) { d.close() }],
                ["SAVE", function (d) { root.form.save_track_selection(); d.close() }]
            ], { size: [Metrics.dp(450), Metrics.dp(600)] })
        } else {
            _track_dialog.open()
        }
    }

    ColumnLayout {
        width: root.availableWidth - Metrics.dp(20)
        x: Metrics.dp(10)
        spacing: Metrics.dp(8)
        Item { Layout.preferredHeight: Metrics.dp(2) }
        TextField {
            objectName: "event_title_field"
            Layout.fillWidth: true
            placeholderText: "Event title"
            text: root.form ? root.form.title : ""
            onTextEdited: root.form.title = text
        }
        RowLayout {
            CheckBox {
                objectName: "event_private"
                Layout.preferredWidth: Metrics.dp(40)
                Layout.preferredHeight: Metrics.dp(40)
                checked: root.form ? root.form.is_private : false
                Material.accent: KitTheme.accent_color
                onToggled: root.form.is_private = checked
            }
            Label { text: "Private Event" }
        }
        Repeater {
            model: [["start", "Start:"], ["end", "End:"]]
            delegate: RowLayout {
                required property var modelData
                Layout.fillWidth: true
                Label { text: modelData[1]; Layout.preferredWidth: Metrics.dp(50) }
                TextField {
                    objectName: "event_" + modelData[0] + "_date"
                    Layout.fillWidth: true
                    readOnly: true
                    horizontalAlignment: Text.AlignHCenter
                    text: root.form ? (modelData[0] === "start" ? root.form.start_date : root.form.end_date) : ""
                    // A MouseArea, not a TapHandler: a handler still takes taps through a dialog above.
                    MouseArea { anchors.fill: parent; onClicked: root.open_date(modelData[0]) }
                }
                TextField {
                    objectName: "event_" + modelData[0] + "_time"
                    Layout.fillWidth: true
                    readOnly: true
                    horizontalAlignment: Text.AlignHCenter
                    text: root.form ? (modelData[0] === "start" ? root.form.start_time : root.form.end_time) : ""
                    MouseArea { anchors.fill: parent; onClicked: root.open_time(modelData[0]) }
                }
            }
        }
        RowLayout {
            Layout.fillWidth: true
            Label { text: "Location: " }
            Label {
                Layout.fillWidth: true
                visible: root.narrow
                text: root.form ? root.form.venue_name : ""
                elide: Text.ElideRight
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: Metrics.dp(10)
            Rectangle {
                Layout.preferredWidth: Metrics.dp(100)
                Layout.preferredHeight: Metrics.dp(100)
                color: "black"
                radius: Metrics.dp(5)
                readonly property bool has_track: root.form !== null && Object.keys(root.form.track).length > 0
                RaceTrackView {
                    anchors.fill: parent
                    anchors.margins: Metrics.dp(5)
                    visible: parent.has_track
                    simplified_view: true
                    track_color: "#d4d4d4"
                    track: root.form ? root.form.track : ({})
                }
                Label {
                    anchors.centerIn: parent
                    visible: !parent.has_track
                    horizontalAlignment: Text.AlignHCenter
                    text: "No track\nselected"
                }
            }
            Label {
                Layout.fillWidth: true
                visible: !root.narrow
                text: root.form ? root.form.venue_name : ""
                elide: Text.ElideRight
            }
            Item { Layout.fillWidth: true; visible: root.narrow }
            ToolButton {
                objectName: "event_venue_edit"
                Layout.preferredWidth: Metrics.dp(40)
                Layout.preferredHeight: Metrics.dp(40)
                text: MdIcons.glyph("square-edit-outline")
                font.family: MdIcons.family
                onClicked: root.open_track_selection()
            }
            ToolButton {
                objectName: "event_venue_delete"
                Layout.preferredWidth: Metrics.dp(40)
                Layout.preferredHeight: Metrics.dp(40)
                text: MdIcons.glyph("trash-can-outline")
                font.family: MdIcons.family
                onClicked: root.form.remove_venue()
            }
        }
    }
}

// The event browser (VantriEventsBrowser): tabs "My Events" and "Other Events", each a search field over
// an events list; choosing an event opens its screen in the dialog "Create or select a device to upload
// to".
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

Item {
    id: view
    property VantriEventsBrowser model: null
    property var _event_dialog: null

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: Metrics.dp(10)
        anchors.rightMargin: Metrics.dp(10)
        spacing: 0
        TabBar {
            id: tabs
            objectName: "events_tabs"
            Layout.fillWidth: true
            Material.accent: KitTheme.accent_color
            TabButton { text: "My Events" }
            TabButton { text: "Other Events" }
        }
        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex
            Repeater {
                model: view.model ? [view.model.my_events, view.model.other_events] : []
                delegate: ColumnLayout {
                    required property var modelData
                    spacing: 0
                    TextField {
                        id: search_field
                        objectName: modelData.is_user_events ? "my_events_search" : "other_events_search"
                        Layout.fillWidth: true
                        Layout.preferredHeight: Metrics.dp(50)
                        placeholderText: "Search event..."
                        FieldLimit { field: search_field; max_length: 50 }
                        rightPadding: Metrics.dp(40)
                        Keys.onTabPressed: (event) => { event.accepted = true }
                        onAccepted: modelData.search(text)
                        Label {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            anchors.rightMargin: Metrics.dp(8)
                            text: MdIcons.glyph("magnify")
                            font.family: MdIcons.family
                            font.pixelSize: Metrics.dp(24)
                        }
                    }
                    EventListPanel {
                        objectName: modelData.is_user_events ? "my_events_list" : "other_events_list"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        model: modelData
                    }
                }
            }
        }
    }

    Component { id: screenContent; EventScreenPanel {} }

    function open_event_dialog() {
        if (!_event_dialog) {
            _event_dialog = AlertView.dialog_popup("Create or select a device to upload to",
                                                   screenContent.createObject(null, { model: view.model.event_screen }),
                                                   [["CLOSE", function (d) { d.close() }]],
                                                   { size: [Metrics.dp(600), Metrics.dp(800)] })
        } else {
            _event_dialog.open()
        }
    }

    // A popup's `opened` is also a property, so its signal is reached through Connections.
    Connections {
        target: view._event_dialog
        function onOpened() { view.model.event_screen.on_parent_dialog_open() }
    }
    Connections {
        target: view.model
        function onEvent_dialog_open_requested() { view.open_event_dialog() }
        function onEvent_dialog_close_requested() { if (view._event_dialog) view._event_dialog.close() }
    }
}

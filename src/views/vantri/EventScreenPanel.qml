// The screen of one event (EventScreen): owner picture, header and venue track, the competitors, "Join
// event" with its dialog, and the confirmation "Upload race data to this device?".
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

Item {
    id: view
    property EventScreen model: null
    readonly property bool horizontal: width > 1.2 * height
    property var _join_dialog: null
    property var _prompt_dialog: null

    Image {
        id: avatar
        objectName: "event_owner_picture"
        x: Metrics.dp(10)
        y: Metrics.dp(10)
        width: Metrics.dp(75)
        height: Metrics.dp(75)
        fillMode: Image.PreserveAspectCrop
        source: view.model ? view.model.event_image_url : ""
        asynchronous: true
    }
    RaceTrackView {
        id: trackView
        anchors.right: parent.right
        anchors.rightMargin: Metrics.dp(10)
        y: Metrics.dp(10)
        width: Metrics.dp(75)
        height: Metrics.dp(75)
        simplified_view: true
        track_color: "#d4d4d4"
        track: view.model ? view.model.track : ({})
    }
    Label {
        id: header
        objectName: "event_header"
        x: view.horizontal ? avatar.x + avatar.width + Metrics.dp(10) : Metrics.dp(10)
        y: view.horizontal ? Metrics.dp(10) : avatar.y + avatar.height + Metrics.dp(5)
        width: view.horizontal ? view.width - Metrics.dp(20) - 2 * Metrics.dp(75) - Metrics.dp(20)
                               : view.width - Metrics.dp(20)
        textFormat: Text.RichText
        wrapMode: Text.Wrap
        font.pixelSize: Metrics.dp(18)
        text: view.model ? Markup.rich("[b]" + Markup.escape(view.model.event_name) + "[/b]\n[size=14dp]" + Markup.escape(view.model.event_date) + "\n"
                                       + Markup.escape(view.model.venue_name) + "[/size]") : ""
    }
    CentralSectionSeparator {
        id: separator
        x: Metrics.dp(10)
        y: Math.max(header.y + header.height, avatar.y + avatar.height) + Metrics.dp(5)
        width: view.width - Metrics.dp(20)
        text: "Competitors"
        separator_width: Metrics.dp(15)
    }
    ListView {
        id: competitors
        objectName: "competitor_list"
        anchors.top: separator.bottom
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        clip: true
        model: view.model ? view.model.competitors.rows : []
        ScrollBar.vertical: ScrollBar { width: Metrics.dp(10) }
        delegate: RaceDeviceItem {
            required property var modelData
            required property int index
            objectName: "competitor_row_" + index
            width: ListView.view.width
            row: modelData
            onSelected: view.model.select_competitor(index)
        }
        onDragEnded: if (contentY - originY < -Metrics.dp(80) && view.model) view.model.competitors.reload()
    }
    BusyIndicator {
        anchors.centerIn: competitors
        width: Metrics.dp(75)
        height: Metrics.dp(75)
        running: view.model !== null && view.model.competitors.loading && !view.model.loading
        visible: running
    }
    AccentButton {
        objectName: "join_event"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: parent.height * 0.05
        enabled: view.model !== null && !view.model.loading
        text: MdIcons.glyph("plus") + "  Join event"
        font.family: MdIcons.family
        onClicked: view.model.manage_eventdevice()
    }
    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.25)
        visible: view.model !== null && view.model.loading
        BusyIndicator {
            anchors.centerIn: parent
            width: Metrics.dp(75)
            height: Metrics.dp(75)
            running: parent.visible
        }
        MouseArea { anchors.fill: parent }
    }

    Component { id: joinContent; EventDeviceEditor {} }
    Component {
        id: promptContent
        Label {
            property string markup: ""
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.Wrap
            textFormat: Text.RichText
            lineHeight: 1.25
            font.pixelSize: Metrics.dp(16)
            text: Markup.rich(markup)
        }
    }

    function open_join() {
        if (!_join_dialog) {
            const content = joinContent.createObject(null)
            _join_dialog = AlertView.dialog_popup("Add device to event", content, [
                ["CANCEL", function (d) { d.close() }],
                ["SAVE", function (d) {
                    view.model.save_join(content.selected_device, content.custom_name, content.comp_number)
                }]
            ], { size: [Metrics.dp(350), Metrics.dp(350)] })
            _join_dialog.closePolicy = Popup.NoAutoClose
        } else {
            _join_dialog.open()
        }
        _join_dialog.content.device_names = Qt.binding(function () { return view.model ? view.model.user_device_names : [] })
        _join_dialog.content.reset()
    }
    function open_prompt(text) {
        if (!_prompt_dialog) {
            _prompt_dialog = AlertView.dialog_popup("Upload race data to this device?", promptContent.createObject(null), [
                ["CANCEL", function (d) { d.close() }],
                ["UPLOAD", function (d) { d.close(); view.model.confirm_upload() }]
            ], { size: [Metrics.dp(400), Metrics.dp(250)] })
        } else {
            _prompt_dialog.open()
        }
        _prompt_dialog.content.markup = text
    }

    Connections {
        target: view.model
        function onJoin_dialog_requested() { view.open_join() }
        function onJoin_dialog_close_requested() { if (view._join_dialog) view._join_dialog.close() }
        function onUpload_prompt_requested(text) { view.open_prompt(text) }
    }
}

// A paged list of cloud events (EventListView): "No Events" over an empty list, the rows, the busy
// spinner, and for the user's own events "Create Event" with its editor dialog. The next page is asked
// for once the scrolling settles near the end; pulling the list down past its top reloads it.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

Item {
    id: view
    property EventListView model: null
    property var _editor_dialog: null

    Label {
        objectName: "no_events"
        anchors.centerIn: parent
        text: "No Events"
        font.pixelSize: Math.min(Metrics.dp(50), view.height * 0.8)
        visible: view.model !== null && view.model.no_events
    }
    ListView {
        id: list
        objectName: "events_list"
        anchors.fill: parent
        clip: true
        model: view.model ? view.model.rows : []
        flickDeceleration: 1500
        ScrollBar.vertical: ScrollBar { width: Metrics.dp(10) }
        delegate: EventRecycleItem {
            required property var modelData
            required property int index
            objectName: "event_row_" + index
            width: ListView.view.width
            row: modelData
            onSelected: view.model.select(index)
        }
        onContentYChanged: {
            if (!view.model || atYBeginning)
                return
            const bottom = indexAt(contentX + width / 2, contentY + height - 1)
            view.model.on_scroll(bottom < 0 ? count - 1 : bottom)
        }
        onDragEnded: if (contentY - originY < -Metrics.dp(80) && view.model) view.model.reload()
    }
    BusyIndicator {
        anchors.centerIn: parent
        width: Metrics.dp(75)
        height: Metrics.dp(75)
        running: view.model !== null && view.model.loading
        visible: running
    }
    AccentButton {
        objectName: "create_event"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: parent.height * 0.05
        visible: view.model !== null && view.model.create_button_shown && view.model.is_user_events
        enabled: visible
        text: MdIcons.glyph("plus") + "  Create Event"
        font.family: MdIcons.family
        onClicked: view.model.open_editor()
    }

    Component { id: editorContent; EventEditorForm {} }

    function _open_editor() {
        if (!_editor_dialog) {
            const content = editorContent.createObject(null, { form: view.model.editor })
            _editor_dialog = AlertView.dialog_popup("Create Event", content, [
                ["CANCEL", function (d) { view.model.cancel_editor() }],
                ["SAVE", function (d) { view.model.save_editor() }]
            ], { size: [Metrics.dp(450), Metrics.dp(600)] })
            _editor_dialog.closePolicy = Popup.NoAutoClose
        } else {
            _editor_dialog.open()
        }
    }

    Connections {
        target: view.model
        function onEditor_open_requested() { view._open_editor() }
        function onEditor_close_requested() { if (view._editor_dialog) view._editor_dialog.close() }
        // Keep the place where the new page begins in view.
        function onPage_appended(before, after) { if (before > 0) list.positionViewAtIndex(before, ListView.End) }
    }
}

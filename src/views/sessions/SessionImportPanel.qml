import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

// The tab "Sessions": every stored session, newest first, with its actions, under the centred message
// ("Loading..." until the list is filled, "No saved sessions" when there is none).
Item {
    id: root
    property SessionImportView model: null
    readonly property bool narrow: (Window.width > 0 ? Window.width : width) <= Metrics.dp(500)

    Label {
        objectName: "sessions_message"
        anchors.centerIn: parent
        text: root.model ? root.model.message : ""
        font.pixelSize: Metrics.dp(30)
        color: Material.secondaryTextColor
    }

    ListView {
        id: list
        objectName: "sessions_list"
        anchors.fill: parent
        anchors.topMargin: Metrics.dp(20)
        anchors.bottomMargin: Metrics.dp(20)
        anchors.rightMargin: Metrics.dp(30)
        clip: true
        spacing: Metrics.dp(1)
        model: root.model ? root.model.rows : []
        ScrollBar.vertical: ScrollBar { width: Metrics.dp(20); policy: ScrollBar.AsNeeded }
        delegate: SessionInfoRecycleItem {
            width: list.width
            height: root.narrow ? Metrics.dp(135) : Metrics.dp(90)
            narrow: root.narrow
            onSelect_for_analysis: root.model.select_for_analysis(session_id)
            onEdit: root.model.edit(session_id)
            onExport_session: root.model.export_session(session_id)
            onRecalculate: root.model.recalculate_laps(session_id)
            onDelete_session: root.confirm_delete(session_id)
        }
    }

    // "Confirm Delete": DELETE keeps the dialog as "Deleting..." without buttons until the store is done.
    property var _delete_dialog: null
    function confirm_delete(session_id) {
        const text = model.delete_question(session_id) + "\nThis cannot be undone."
        const content = delete_message.createObject(null, { text: text })
        _delete_dialog = AlertView.dialog_popup("Confirm Delete", content, [
            ["CANCEL", function (d) { d.dismiss() }],
            ["DELETE", function (d) {
                d.clear_buttons()
                d.title = " "
                content.text = "Deleting..."
                root.model.delete_session(session_id)
            }]
        ], { size: [Metrics.dp(400), Metrics.dp(220)] })
    }
    Component {
        id: delete_message
        Label {
            objectName: "delete_message"
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
    Connections {
        target: root.model
        function onDelete_finished(success) {
            if (root._delete_dialog)
                root._delete_dialog.dismiss()
            root._delete_dialog = null
        }
    }
}

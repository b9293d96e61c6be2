// Stand-in drawing of the track-database editor: the logger's favourite tracks, each removable, a '+'
// button that opens "Add Race Tracks" over the catalogue's other tracks.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

Item {
    id: root
    property var editor: null

    ListView {
        id: list
        objectName: "track_collection_list"
        anchors { fill: parent; rightMargin: Metrics.dp(60) }
        clip: true
        model: root.editor ? root.editor.tracks : []
        delegate: ItemDelegate {
            width: ListView.view.width
            text: modelData.name
            Button {
                anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                font.family: "Font Awesome 5 Free"
                text: "\uf1f8"
                onClicked: root.editor.remove_track(modelData.short_id)
            }
        }
    }
    Column {
        anchors.centerIn: list
        visible: list.count === 0
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            font.pixelSize: Metrics.sp(22)
            text: "No tracks selected"
        }
        Label {
            anchors.horizontalCenter: parent.horizontalCenter
            font.pixelSize: Metrics.sp(16)
            text: "Press '+' to select your favorite tracks"
        }
    }
    Button {
        objectName: "track_collection_add"
        anchors { right: parent.right; top: parent.top }
        width: Metrics.dp(50)
        height: Metrics.dp(50)
        enabled: root.editor ? root.editor.add_enabled : false
        font.family: "Font Awesome 5 Free"
        font.pixelSize: Metrics.sp(20)
        text: "\uf067"
        onClicked: addDialog.open()
    }

    Dialog {
        id: addDialog
        objectName: "track_collection_add_dialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent.width * 0.9, Metrics.dp(600))
        height: Math.min(parent.height * 0.9, Metrics.dp(500))
        modal: true
        title: "Add Race Tracks"
        property var chosen: ({})
        onAboutToShow: chosen = ({})
        ListView {
            anchors.fill: parent
            clip: true
            model: root.editor ? root.editor.available : []
            delegate: CheckDelegate {
                width: ListView.view.width
                text: modelData.name
                checked: !!addDialog.chosen[modelData.short_id]
                onToggled: addDialog.chosen[modelData.short_id] = checked
            }
        }
        footer: DialogButtonBox {
            Button { text: "CANCEL"; flat: true; DialogButtonBox.buttonRole: DialogButtonBox.RejectRole }
            Button { text: "ADD TRACK"; flat: true; DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole }
        }
        onAccepted: {
            const ids = []
            for (const id in chosen) if (chosen[id]) ids.push(Number(id))
            root.editor.add_tracks(ids)
        }
    }
}

// The logger's favourite tracks; each row can be removed.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

ListView {
    id: list
    property var editor: null
    clip: true
    model: editor ? editor.tracks : []
    delegate: ItemDelegate {
        width: ListView.view.width
        text: modelData.name
        Button {
            anchors { right: parent.right; verticalCenter: parent.verticalCenter }
            font.family: "Font Awesome 5 Free"
            text: "\uf1f8"
            onClicked: list.editor.remove_track(index)
        }
    }
}

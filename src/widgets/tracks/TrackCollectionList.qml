// The logger's track database (TrackCollectionModel): its tracks as rows with a trash button, the empty
// notice, and the '+' button that opens "Add Race Tracks" with a track browser over the catalogue.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

Item {
    id: root
    property TrackCollectionModel editor: null

    Label {
        objectName: "track_collection_notice"
        anchors.centerIn: parent
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: Metrics.dp(20)
        lineHeight: 1.25
        wrapMode: Text.WordWrap
        color: AppTheme.default_foreground_color
        text: root.editor ? root.editor.notice : ""
    }

    Flickable {
        id: scroller
        anchors { fill: parent; bottomMargin: Metrics.dp(50) + parent.height * 0.05 }
        clip: true
        contentWidth: width
        contentHeight: rows.height
        interactive: true
        ScrollBar.vertical: ScrollBar { width: root.editor && root.editor.mobile ? Metrics.dp(2) : Metrics.dp(10) }
        Column {
            id: rows
            width: scroller.width
            padding: Metrics.dp(20)
            spacing: Metrics.dp(10)
            Repeater {
                model: root.editor ? root.editor.rows : []
                delegate: Row {
                    id: item
                    objectName: "track_db_item"
                    required property var modelData
                    width: rows.width - 2 * rows.padding
                    spacing: Metrics.dp(20)
                    SelectableTrackViewItem {
                        width: parent.width - remove.width - parent.spacing
                        interactive: false
                        row: item.modelData.row
                    }
                    TouchRippleIconButton {
                        id: remove
                        objectName: "track_db_remove"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Metrics.dp(40)
                        height: Metrics.dp(40)
                        glyph_size: Metrics.dp(25)
                        icon: "trash-can-outline"
                        onReleased: root.editor.remove_track(item.modelData.index)
                    }
                }
            }
        }
    }

    TouchRippleIconButton {
        objectName: "track_collection_add"
        anchors { horizontalCenter: parent.horizontalCenter; bottom: parent.bottom; bottomMargin: parent.height * 0.05 }
        width: Metrics.dp(40)
        height: Metrics.dp(40)
        glyph_size: Metrics.dp(30)
        icon: "plus-circle"
        enabled: root.editor ? root.editor.add_enabled : false
        onReleased: root.editor.open_add_dialog()
    }

    Dialog {
        id: addDialog
        objectName: "track_collection_add_dialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width : Metrics.dp(500), Metrics.dp(500))
        height: Math.min(parent ? parent.height : Metrics.dp(650), Metrics.dp(650))
        modal: true
        title: "Add Race Tracks"
        // Open while the editor holds the dialog's browser; dismissing it tells the editor.
        readonly property bool wanted: root.editor !== null && root.editor.add_browser !== null
        onWantedChanged: wanted ? open() : close()
        onClosed: if (wanted) root.editor.close_add_dialog()
        Loader {
            anchors { fill: parent; leftMargin: Metrics.dp(10); rightMargin: Metrics.dp(10) }
            active: addDialog.wanted
            sourceComponent: TracksBrowser { browser: root.editor.add_browser }
        }
        footer: DialogButtonBox {
            Button {
                objectName: "track_collection_cancel"
                text: "CANCEL"
                flat: true
                onClicked: root.editor.close_add_dialog()
            }
            Button {
                objectName: "track_collection_add_track"
                text: "ADD TRACK"
                flat: true
                onClicked: root.editor.add_selected()
            }
        }
    }
}

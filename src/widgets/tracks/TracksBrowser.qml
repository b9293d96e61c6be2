import QtQuick
import QtQuick.Controls
import Velquist

// The track chooser: search, region chooser, the track rows and "Update". The logic lives in `browser`;
// hosts set its track manager (from C++), current location, selection mode and selection.
Item {
    id: root
    property TracksBrowserModel browser: TracksBrowserModel {}
    // What is shown: an idle stand-in once the browser given has gone (its dialog closing), so no
    // binding reads a null.
    readonly property TracksBrowserModel shown_browser: browser ? browser : idle_browser
    readonly property bool busy: !shown_browser.controls_enabled
    TracksBrowserModel { id: idle_browser }

    Column {
        anchors { fill: parent; topMargin: Metrics.dp(5); bottomMargin: Metrics.dp(5) }
        spacing: Metrics.dp(10)
        Row {
            id: searchRow
            width: parent.width
            height: Metrics.dp(45)
            spacing: Metrics.dp(10)
            TextField {
                id: search
                objectName: "tracks_search"
                width: parent.width / 2 - magnify.width - 2 * parent.spacing
                height: Metrics.dp(35)
                anchors.verticalCenter: parent.verticalCenter
                font.pixelSize: Metrics.dp(16)
                padding: Metrics.dp(8)
                // The style's own top and bottom paddings leave a 35 dp field no room for a line of text.
                topPadding: Metrics.dp(4)
                bottomPadding: Metrics.dp(8)
                placeholderText: "Search"
                enabled: root.shown_browser.controls_enabled
                text: root.shown_browser.search_text
                onTextEdited: root.shown_browser.search_text = text
                onAccepted: root.shown_browser.refresh()
                onActiveFocusChanged: root.shown_browser.searching()
            }
            AbstractButton {
                id: magnify
                objectName: "tracks_search_button"
                width: Metrics.dp(45)
                height: Metrics.dp(35)
                anchors.verticalCenter: parent.verticalCenter
                enabled: root.shown_browser.controls_enabled
                contentItem: Text {
                    text: MdIcons.glyph("magnify")
                    font.family: MdIcons.family
                    font.pixelSize: Metrics.dp(30)
                    color: magnify.enabled ? AppTheme.default_foreground_color : AppTheme.secondary_foreground_color
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: root.shown_browser.refresh()
            }
            FitComboBox {
                objectName: "tracks_region"
                width: parent.width / 2
                height: Metrics.dp(35)
                anchors.verticalCenter: parent.verticalCenter
                enabled: root.shown_browser.controls_enabled
                model: root.shown_browser.regions
                currentIndex: root.shown_browser.regions.indexOf(root.shown_browser.region)
                displayText: root.shown_browser.region
                onActivated: (i) => root.shown_browser.region = root.shown_browser.regions[i]
            }
        }
        Item {
            width: parent.width
            height: parent.height - searchRow.height - update.height - 2 * parent.spacing
            ListView {
                id: list
                objectName: "tracks_list"
                anchors { fill: parent; leftMargin: Metrics.dp(15); rightMargin: Metrics.dp(15) }
                clip: true
                spacing: Metrics.dp(5)
                model: root.shown_browser.rows
                ScrollBar.vertical: ScrollBar { width: Metrics.dp(10) }
                delegate: SelectableTrackViewItem {
                    width: ListView.view.width - Metrics.dp(10)
                    parent_manager: root.browser
                    row: modelData
                }
            }
            Label {
                objectName: "tracks_notice"
                anchors.centerIn: parent
                text: root.shown_browser.notice
            }
        }
        TileIconButton {
            id: update
            objectName: "tracks_update"
            anchors.right: parent.right
            width: Metrics.dp(150)
            height: Metrics.dp(30)
            title: "Update"
            title_font_size: Metrics.sp(12)
            icon: "\uf381"
            enabled: root.shown_browser.controls_enabled
            onReleased: root.shown_browser.on_update_check()
        }
    }

    Connections {
        target: root.shown_browser
        function onNoticeChanged() { if (root.shown_browser.notice.length > 0) search.forceActiveFocus() }
        function onUpdate_failed(title, text) { errorDialog.title = title; errorText.text = text; errorDialog.open() }
    }
    Dialog {
        objectName: "tracks_update_dialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Metrics.dp(400)
        height: Metrics.dp(200)
        modal: true
        closePolicy: Popup.NoAutoClose
        title: "Checking for updates"
        visible: root.shown_browser.updating
        TracksUpdateStatusView {
            anchors.fill: parent
            percent: root.shown_browser.update_percent
            message: root.shown_browser.update_message
        }
    }
    Dialog {
        id: errorDialog
        objectName: "tracks_error_dialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        // A width of its own: the wrapped message takes the dialog's width, never gives it.
        width: Math.min(parent ? parent.width - Metrics.dp(40) : Metrics.dp(400), Metrics.dp(400))
        modal: true
        standardButtons: Dialog.Ok
        Label {
            id: errorText
            objectName: "tracks_error_text"
            width: errorDialog.availableWidth
            wrapMode: Text.Wrap
        }
    }
}

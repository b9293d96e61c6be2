import QtQuick
import QtQuick.Controls
import Velquist

// The track chooser: search, region chooser, the track rows and "Update". The logic lives in `browser`;
// hosts set its track manager (from C++), current location, selection mode and selection.
Item {
    id: root
    property TracksBrowserModel browser: TracksBrowserModel {}
    readonly property bool busy: !browser.controls_enabled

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
                placeholderText: "Search"
                enabled: root.browser.controls_enabled
                text: root.browser.search_text
                onTextEdited: root.browser.search_text = text
                onAccepted: root.browser.refresh()
                onActiveFocusChanged: root.browser.searching()
            }
            AbstractButton {
                id: magnify
                objectName: "tracks_search_button"
                width: Metrics.dp(45)
                height: Metrics.dp(35)
                anchors.verticalCenter: parent.verticalCenter
                enabled: root.browser.controls_enabled
                contentItem: Text {
                    text: MdIcons.glyph("magnify")
                    font.family: MdIcons.family
                    font.pixelSize: Metrics.dp(30)
                    color: magnify.enabled ? AppTheme.default_foreground_color : AppTheme.secondary_foreground_color
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: root.browser.refresh()
            }
            FitComboBox {
                objectName: "tracks_region"
                width: parent.width / 2
                height: Metrics.dp(35)
                anchors.verticalCenter: parent.verticalCenter
                enabled: root.browser.controls_enabled
                model: root.browser.regions
                currentIndex: root.browser.regions.indexOf(root.browser.region)
                displayText: root.browser.region
                onActivated: (i) => root.browser.region = root.browser.regions[i]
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
                model: root.browser.rows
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
                text: root.browser.notice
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
            enabled: root.browser.controls_enabled
            onReleased: root.browser.on_update_check()
        }
    }

    Connections {
        target: root.browser
        function onNoticeChanged() { if (root.browser.notice.length > 0) search.forceActiveFocus() }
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
        visible: root.browser.updating
        TracksUpdateStatusView {
            anchors.fill: parent
            percent: root.browser.update_percent
            message: root.browser.update_message
        }
    }
    Dialog {
        id: errorDialog
        objectName: "tracks_error_dialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        standardButtons: Dialog.Ok
        Label { id: errorText; wrapMode: Text.Wrap }
    }
}

// A list of cloud presets (CloudPresetsList): the search field over the rows, the message over an empty
// list, the login button while nobody is logged in, the loading spinner and the RETRY snackbar. The
// manage view's list asks for next pages by its scroll position, the others near their end.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

Item {
    id: view
    property CloudPresetsList model: null
    property bool scroll_paging: false   // the manage view: pages by scroll position
    signal row_selected(int index)
    signal rate_requested(int index)
    signal report_requested(var button, int index)

    readonly property bool mobile: Qt.platform.os === "android" || Qt.platform.os === "ios"

    ColumnLayout {
        anchors.fill: parent
        spacing: Metrics.dp(5)
        TextField {
            id: search
            objectName: "preset_search"
            Layout.fillWidth: true
            Layout.preferredHeight: Metrics.dp(50)
            placeholderText: "Search"
            FieldLimit { field: search; max_length: 50 }
            KeyNavigation.priority: KeyNavigation.BeforeItem
            onTextEdited: if (view.model) view.model.search_text = text
            Keys.onTabPressed: (event) => { event.accepted = true; nextItemInFocusChain().forceActiveFocus() }
        }
        ListView {
            id: list
            objectName: "preset_list"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: Metrics.dp(5)
            boundsBehavior: Flickable.StopAtBounds
            leftMargin: view.mobile ? Metrics.dp(10) : Metrics.dp(15)
            rightMargin: leftMargin
            topMargin: Metrics.dp(5)
            bottomMargin: Metrics.dp(10)
            model: view.model ? view.model.rows : []
            ScrollBar.vertical: ScrollBar { width: view.mobile ? Metrics.dp(2) : Metrics.dp(10) }
            delegate: PresetRecycleItem {
                required property var modelData
                required property int index
                objectName: "preset_row_" + index
                width: ListView.view.width - ListView.view.leftMargin - ListView.view.rightMargin
                row: modelData
                onPreset_selected: view.row_selected(index)
                onRate_requested: view.rate_requested(index)
                onReport_requested: (button) => view.report_requested(button, index)
            }
            // 1 at the top, 0 at the end, as the manage view counts.
            readonly property real scroll_y: contentHeight <= height ? 1 : 1 - (contentY - originY) / (contentHeight - height)
            onContentYChanged: {
                if (!view.model)
                    return
                if (view.scroll_paging)
                    view.model.on_scroll(scroll_y)
                else if (contentHeight - (contentY - originY) - height < Metrics.dp(400))
                    view.model.load_next_page()
            }
        }
    }

    Label {
        objectName: "preset_info"
        anchors.centerIn: parent
        width: parent.width - Metrics.dp(20)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: view.model ? view.model.info_text : ""
        visible: text !== ""
    }
    IconLoginButton {
        objectName: "preset_login"
        anchors.centerIn: parent
        visible: view.model !== null && view.model.login_shown
        onClicked: view.model.request_login()
    }
    BusyIndicator {
        anchors.centerIn: parent
        width: Metrics.dp(75)
        height: Metrics.dp(75)
        running: view.model !== null && view.model.loading
        visible: running
    }
    // The failure snackbar: "Could not load - check your connection" with RETRY.
    Rectangle {
        objectName: "preset_snackbar"
        visible: view.model !== null && view.model.failed
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        anchors.margins: Metrics.dp(10)
        width: Math.max(Metrics.dp(250), (Window.window ? Window.window.width : view.width) / 2)
        height: Metrics.dp(50)
        color: "#323232"
        radius: Metrics.dp(4)
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: Metrics.dp(10)
            Label { Layout.fillWidth: true; text: "Could not load - check your connection"; elide: Text.ElideRight }
            AccentButton {
                objectName: "preset_retry"
                text: "RETRY"
                onClicked: view.model.retry()
            }
        }
    }
    Connections {
        target: view.model
        function onScroll_to_top() { list.positionViewAtBeginning() }
        function onPage_appended(before, after) { if (before > 0) list.positionViewAtIndex(before, ListView.Contain) }
    }
}

// The content of "Choose a location to export" (ExportSessionManager): "Upload to Vantri" and "Save to
// this device" side by side when wider than 450 dp, else stacked. It holds the event browser dialog, the
// upload progress dialog and the local export's dialogs.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

Item {
    id: view
    property ExportSessionManager manager: null
    property var _browser_dialog: null
    property var _progress_dialog: null
    property var _export_dialog: null

    GridLayout {
        anchors.centerIn: parent
        columns: view.width > Metrics.dp(450) ? 2 : 1
        columnSpacing: Metrics.dp(50)
        rowSpacing: Metrics.dp(50)
        ColumnLayout {
            Layout.preferredHeight: Metrics.dp(150)
            spacing: Metrics.dp(15)
            VantriLogo {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: Metrics.dp(100)
                Layout.preferredHeight: Metrics.dp(100)
            }
            AccentButton {
                objectName: "upload_to_vantri"
                Layout.alignment: Qt.AlignHCenter
                text: "Upload to Vantri"
                onClicked: view.manager.upload()
            }
        }
        ColumnLayout {
            Layout.preferredHeight: Metrics.dp(150)
            spacing: Metrics.dp(15)
            Label {
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredHeight: Metrics.dp(100)
                text: MdIcons.glyph("download")
                font.family: MdIcons.family
                font.pixelSize: Metrics.dp(100)
            }
            AccentButton {
                objectName: "save_to_device"
                Layout.alignment: Qt.AlignHCenter
                text: "Save to this device"
                onClicked: view.manager.save_local()
            }
        }
    }

    Component { id: browserContent; VantriEventsBrowserPanel {} }
    Component {
        id: progressContent
        IconWithLabel {
            property UploadProgress progress_state: null
            icon: progress_state ? progress_state.icon : ""
            color: progress_state ? progress_state.icon_color : "white"
            icon_label: progress_state ? progress_state.icon_label : ""
            direct_text: progress_state ? progress_state.text : ""
            icon_size: Metrics.dp(50)
            icon_label_color: "white"
            font.pixelSize: Metrics.dp(progress_state ? progress_state.font_size : 16)
        }
    }
    Component { id: exportContent; ProgressPopup {} }

    function open_browser() {
        if (!_browser_dialog) {
            _browser_dialog = AlertView.dialog_popup("", browserContent.createObject(null, { model: view.manager.browser }),
                                                     [["CLOSE", function (d) { d.close() }]],
                                                     { size: [Metrics.dp(600), Metrics.dp(800)] })
        } else {
            _browser_dialog.open()
        }
    }
    function _progress_buttons() {
        const p = view.manager.progress
        return p.buttons.map(b => [b, function () {
            if (b === "CANCEL") view.manager.cancel_upload()
            else view._progress_dialog.close()
        }])
    }
    function open_progress() {
        if (!_progress_dialog) {
            _progress_dialog = AlertView.dialog_popup(view.manager.progress.title,
                                                      progressContent.createObject(null, { progress_state: view.manager.progress }),
                                                      [], { size: [Metrics.dp(300), Metrics.dp(200)] })
            _progress_dialog.objectName = "upload_progress_dialog"
            _progress_dialog.closePolicy = Popup.NoAutoClose
            _progress_dialog.title = Qt.binding(function () { return view.manager ? view.manager.progress.title : "" })
        } else {
            _progress_dialog.open()
        }
        _progress_dialog.clear_buttons()
        _progress_dialog.buttons = _progress_buttons()
    }
    function open_local_progress() {
        const e = view.manager.local_export
        _export_dialog = AlertView.progress_popup(e.title, e.message)
        _export_dialog.title = Qt.binding(function () { return e.title })
        _export_dialog.content.text = Qt.binding(function () { return e.message })
        _export_dialog.content.progress = Qt.binding(function () { return e.progress })
    }

    Connections {
        target: view.manager
        function onBrowser_open_requested() { view.open_browser() }
        function onBrowser_close_requested() { if (view._browser_dialog) view._browser_dialog.close() }
        function onProgress_open_requested() { view.open_progress() }
    }
    Connections {
        target: view.manager ? view.manager.progress : null
        function onButtons_reset() {
            if (view._progress_dialog) {
                view._progress_dialog.clear_buttons()
                view._progress_dialog.buttons = view._progress_buttons()
            }
        }
    }
    Connections {
        target: view.manager ? view.manager.local_export : null
        function onError_requested(title, text) { AlertView.ok_popup(title, text) }
        function onOverwrite_requested(path) {
            const d = AlertView.confirm_popup("Confirm", "File Exists - overwrite?", function (ok) {
                d.dismiss()
                if (ok) view.manager.local_export.overwrite_confirmed()
            })
        }
        function onName_requested(suggested) {
            AlertView.text_input_popup("File name", suggested, function (ok, text) {
                if (ok) view.manager.local_export.name_entered(text)
            })
        }
        function onProgress_open_requested() { view.open_local_progress() }
    }
}

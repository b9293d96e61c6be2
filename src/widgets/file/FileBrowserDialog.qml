// The built-in file chooser: the file browser in a dialog of 0.9 x 0.7 of the window, with CANCEL and
// SELECT (open mode) or SAVE (save mode); Enter in the file-name field answers as SELECT or SAVE does.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

Dialog {
    id: dialog

    property string folder: "/"
    property string filenameHint: ""
    property var filters: []
    property string mode: "open"
    property bool multiselect: false
    property FileBrowserRequest request: null
    readonly property FileBrowserModel browser: browserModel

    signal selected(var paths)

    modal: true
    width: parent ? parent.width * 0.9 : 600
    height: parent ? parent.height * 0.7 : 400
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    padding: 0
    closePolicy: Popup.CloseOnEscape
    Material.theme: Material.Dark
    // Closed (as CANCEL) with the screen it was opened on; Escape reaches it before the screen.
    onAboutToShow: PopupScope.shown(dialog, parent, true)
    onAboutToHide: PopupScope.hidden(dialog)

    // The current folder joined with the file name; nothing happens without a file name.
    function confirm() {
        if (browserModel.choose())
            close();
    }

    FileBrowserModel {
        id: browserModel
        onChosen: paths => {
            dialog.selected(paths);
            if (dialog.request)
                dialog.request.answer(paths);
        }
    }

    contentItem: FileBrowser {
        id: browserView
        objectName: "file_browser"
        browser: browserModel
        // Enter in the name field answers as the accept button does.
        onSubmitted: dialog.confirm()
    }
    // Saving starts in the name field, its name selected: typing replaces it.
    onOpened: {
        if (mode === "save") {
            browserView.file_field.forceActiveFocus(Qt.PopupFocusReason);
            browserView.file_field.selectAll();
        }
    }

    footer: Item {
        implicitHeight: Metrics.dp(52)
        Row {
            anchors.right: parent.right
            anchors.rightMargin: Metrics.dp(8)
            anchors.verticalCenter: parent.verticalCenter
            spacing: Metrics.dp(8)
            Button {
                objectName: "cancel_button"
                text: "CANCEL"
                flat: true
                onClicked: dialog.close()
            }
            Button {
                objectName: "select_button"
                text: dialog.mode === "save" ? "SAVE" : "SELECT"
                flat: true
                onClicked: dialog.confirm()
            }
        }
    }

    Component.onCompleted: {
        const b = browserModel;
        b.multiselect = multiselect;
        b.filters = filters;
        b.path = folder;
        if (filenameHint.length > 0)
            b.selection = [filenameHint];
        open();
    }
}

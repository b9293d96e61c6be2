// The dialog of a gauge look editor: shows "Loading..." until the editor is built, then the editor with
// CANCEL and SAVE. It never closes on a touch outside; Escape closes it without a result.
import QtQuick
import QtQuick.Controls
import Velquist

ResponsiveDialog {
    id: dialog
    property var editor: null

    function set_editor(e) {
        editor = e
        content = e
        clear_buttons()
        buttons = [["CANCEL", function () { dialog.editor.do_save_callback(false) }],
                   ["SAVE", function () { dialog.editor.do_save_callback(true) }]]
    }

    size_hint: [0.98, 0.98]
    modal: true
    content: Label {
        objectName: "loading_label"
        text: "Loading..."
        font.pixelSize: Metrics.dp(25)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    Component.onCompleted: parent = AlertView.host

    Connections {
        target: dialog.editor
        ignoreUnknownSignals: true
        function onClose_requested() { dialog.dismiss() }
    }
}

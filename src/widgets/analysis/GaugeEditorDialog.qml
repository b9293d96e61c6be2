import QtQuick
import QtQuick.Controls
import Velquist

// The "Customize Gauge" / "Add Gauge" dialog of a cell: the gauge editor with CANCEL and SAVE.
ResponsiveDialog {
    id: dialog
    property QtObject cell
    readonly property alias editor: editor_view
    size_hint: null
    size: [Metrics.dp(500), Metrics.dp(600)]
    modal: true
    content: GaugeEditorView { id: editor_view; objectName: "gauge_editor" }
    buttons: [["CANCEL", function () { dialog.cell.editor_cancel() }],
              ["SAVE", function () { dialog.cell.editor_save() }]]
    Component.onCompleted: {
        parent = AlertView.host
        open()
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

// The tab "Import Logs" (the file connect view holding the import form): session name, log file, the
// two camera videos with their time offsets, notes, status and progress, and "Import".
Item {
    id: root
    property LogImportWidget model: null
    readonly property bool busy: model ? model.busy : false

    component SelectButton: Button {
        width: Metrics.dp(110)
        font.capitalization: Font.MixedCase
        contentItem: Row {
            spacing: Metrics.dp(6)
            Label { font.family: MdIcons.family; font.pixelSize: Metrics.dp(20); text: MdIcons.glyph("folder-open") }
            Label { anchors.verticalCenter: parent.verticalCenter; text: "Select" }
        }
    }
    component CameraBlock: Column {
        id: block
        property int camera: 0
        width: parent ? parent.width : 0
        spacing: Metrics.dp(8)
        visible: root.model ? root.model.show_cameras : true
        Label { text: "Datalog video file (Camera " + (block.camera + 1) + "):" }
        Row {
            spacing: Metrics.dp(10)
            SelectButton {
                objectName: "select_video_" + block.camera
                enabled: !root.busy
                onClicked: root.model.select_video(block.camera)
            }
            Label {
                objectName: "video_label_" + block.camera
                anchors.verticalCenter: parent.verticalCenter
                width: block.width - Metrics.dp(130)
                elide: Text.ElideMiddle
                text: root.model ? root.model.video_labels[block.camera] : ""
            }
        }
        TimeEditor {
            objectName: "time_offset_" + block.camera
            width: Math.min(block.width, Metrics.dp(300))
            enabled: !root.busy
            decimal_time: root.model ? root.model.video_offsets[block.camera] : 0
            onDecimal_timeChanged: if (root.model) root.model.set_time_offset(block.camera, decimal_time)
        }
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        anchors.bottomMargin: Metrics.dp(40)
        ScrollBar.vertical.width: Metrics.dp(20)
        contentWidth: availableWidth
        Column {
            id: form
            width: scroll.availableWidth - Metrics.dp(30)
            topPadding: Metrics.dp(20)
            bottomPadding: Metrics.dp(10)
            spacing: Metrics.dp(20)
            TextField {
                id: name_field
                objectName: "session_name_field"
                width: form.width
                placeholderText: "Session name"
                FieldLimit { field: name_field; max_length: 100 }
                font.bold: true
                enabled: !root.busy
                text: root.model ? root.model.session_name : ""
                onTextEdited: root.model.session_name = text
            }
            Column {
                width: form.width
                spacing: Metrics.dp(8)
                Label { text: "Datalog file:" }
                Row {
                    spacing: Metrics.dp(10)
                    SelectButton {
                        objectName: "select_log"
                        enabled: !root.busy
                        onClicked: root.model.select_log()
                    }
                    Label {
                        objectName: "log_label"
                        anchors.verticalCenter: parent.verticalCenter
                        width: form.width - Metrics.dp(130)
                        elide: Text.ElideMiddle
                        text: root.model ? root.model.log_label : ""
                    }
                }
            }
            CameraBlock { camera: 0 }
            CameraBlock { camera: 1 }
            TextArea {
                id: notes_field
                objectName: "notes_field"
                width: form.width
                placeholderText: "Notes for this session"
                wrapMode: TextEdit.Wrap
                enabled: !root.busy
                text: root.model ? root.model.notes : ""
                onTextChanged: if (root.model && text !== root.model.notes) root.model.notes = text
                FieldLimit { field: notes_field; max_length: 1024 }
            }
            Label {
                objectName: "import_status"
                width: form.width
                horizontalAlignment: Text.AlignHCenter
                text: root.model ? root.model.status_text : ""
            }
            ProgressBar {
                id: bar
                objectName: "import_progress"
                width: form.width
                from: 0; to: 100
                value: root.model ? root.model.progress : 0
                visible: value > 0
                onValueChanged: if (visible) scroll.contentItem.contentY = Math.max(0, form.height - scroll.height)
            }
        }
    }
    Button {
        objectName: "import_button"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        width: Metrics.dp(120)
        // The 40 dp under the form: the button's own paddings and insets would leave its text no room.
        height: Metrics.dp(40)
        topInset: 0
        bottomInset: 0
        topPadding: 0
        bottomPadding: 0
        enabled: !root.busy
        font.capitalization: Font.MixedCase
        contentItem: Item {
            implicitWidth: importRow.implicitWidth
            implicitHeight: importRow.implicitHeight
            Row {
                id: importRow
                anchors.centerIn: parent
                spacing: Metrics.dp(6)
                Label { font.family: MdIcons.family; text: MdIcons.glyph("file-import") }
                Label { text: "Import" }
            }
        }
        onClicked: root.model.start_import()
    }
}

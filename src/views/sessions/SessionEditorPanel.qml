import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

// The "Edit Session" dialog's content: name (required), the two camera videos with their offsets, notes,
// and the progress of converting changed videos. The name has the keyboard when the dialog opens, and
// Enter in it answers as SAVE does.
Item {
    id: root
    property SessionEditorView model: null
    readonly property bool busy: model ? model.transcoding : false
    readonly property Item focus_item: name_field
    signal submitted()

    component CameraBlock: Column {
        id: block
        property int camera: 0
        width: parent ? parent.width : 0
        spacing: Metrics.dp(8)
        visible: root.model ? root.model.show_cameras : true
        Label { text: "Datalog video file (Camera " + (block.camera + 1) + "):" }
        Row {
            spacing: Metrics.dp(10)
            Button {
                objectName: "select_video_" + block.camera
                width: Metrics.dp(110)
                enabled: !root.busy
                font.capitalization: Font.MixedCase
                contentItem: Row {
                    spacing: Metrics.dp(6)
                    Label { font.family: MdIcons.family; font.pixelSize: Metrics.dp(20); text: MdIcons.glyph("folder-open") }
                    Label { anchors.verticalCenter: parent.verticalCenter; text: "Select" }
                }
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
        ScrollBar.vertical.width: Metrics.dp(15)
        contentWidth: availableWidth
        Column {
            id: form
            x: Metrics.dp(10)
            width: scroll.availableWidth - Metrics.dp(30)
            topPadding: Metrics.dp(20)
            bottomPadding: Metrics.dp(10)
            spacing: Metrics.dp(25)
            Column {
                width: form.width
                TextField {
                    id: name_field
                    objectName: "session_name_field"
                    width: form.width
                    placeholderText: "Session name"
                    FieldLimit { field: name_field; max_length: 100 }
                    enabled: !root.busy
                    text: root.model ? root.model.name : ""
                    onTextEdited: root.model.name = text
                    Keys.onReturnPressed: root.submitted()
                    Keys.onEnterPressed: root.submitted()
                    Material.accent: root.model && !root.model.valid_session_update ? Material.Red : Material.Cyan
                }
                Label {
                    objectName: "name_required"
                    visible: root.model ? !root.model.valid_session_update : false
                    text: "Session name is required"
                    color: Material.color(Material.Red)
                    font.pixelSize: Metrics.dp(12)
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
                width: form.width
                horizontalAlignment: Text.AlignHCenter
                text: bar.value > 0 ? "Converting videos" : ""
            }
            ProgressBar {
                id: bar
                objectName: "convert_progress"
                width: form.width
                from: 0; to: 100
                value: root.model ? root.model.progress : 0
                visible: value > 0
                onValueChanged: if (visible) scroll.contentItem.contentY = Math.max(0, form.height - scroll.height)
            }
        }
    }
}

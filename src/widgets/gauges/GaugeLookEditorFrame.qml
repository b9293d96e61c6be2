// The layout every look editor shares: the settings pane (restore button, "Gauge Settings", the scrolling
// sections) and the preview pane ("Preview" with the grid button, the preview area where the preview can
// be dragged, "Tests" and the scrolling test rows). Side by side when the editor is at least 1.2 times as
// wide as high, else stacked (settings on top, 0.6 : 1).
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

Item {
    id: frame
    property var editor: null
    // The preview's size within the area: [width, height] in pixels.
    property var preview_size: [area.width, area.height]
    default property alias sections: sections_column.data
    property alias tests: tests_column.data
    readonly property alias preview_area: area
    readonly property bool side_by_side: width >= 1.2 * height

    readonly property real _settings_w: side_by_side ? (width - Metrics.dp(2)) / 2 : width
    readonly property real _settings_h: side_by_side ? height : (height - Metrics.dp(2)) * 0.6 / 1.6

    function center_preview() {
        const p = editor ? editor.preview : null
        if (!p)
            return
        p.width = preview_size[0]
        p.height = preview_size[1]
        p.x = (area.width - p.width) / 2
        p.y = (area.height - p.height) / 2
    }

    Item {
        id: settings_pane
        width: frame._settings_w
        height: frame._settings_h

        Row {
            id: settings_header
            height: Metrics.dp(40)
            spacing: Metrics.dp(8)
            Button {
                objectName: "restore_button"
                flat: true
                width: Metrics.dp(40)
                height: Metrics.dp(40)
                contentItem: Label {
                    font.family: MdIcons.family
                    font.pixelSize: Metrics.dp(20)
                    color: "white"
                    text: MdIcons.glyph("restore")
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onReleased: if (frame.editor) frame.editor.restore_editor_settings(false, true)
            }
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: "Gauge Settings"
                font.bold: true
                font.pixelSize: Metrics.dp(18)
            }
        }
        Rectangle {
            y: settings_header.height
            width: parent.width
            height: parent.height - y
            color: Qt.rgba(1, 1, 1, 0.05)
            Flickable {
                id: sections_scroll
                objectName: "sections_scroll"
                anchors.fill: parent
                anchors.margins: Metrics.dp(8)
                clip: true
                contentHeight: sections_column.implicitHeight
                flickableDirection: Flickable.VerticalFlick
                ScrollBar.vertical: ScrollBar { width: Metrics.dp(10); policy: ScrollBar.AsNeeded }
                WheelHandler {
                    onWheel: function (event) {
                        const step = Metrics.dp(75) * (event.angleDelta.y > 0 ? -1 : 1)
                        sections_scroll.contentY = Math.max(0, Math.min(sections_scroll.contentHeight - sections_scroll.height,
                                                                        sections_scroll.contentY + step))
                    }
                }
                Column {
                    id: sections_column
                    width: sections_scroll.width - Metrics.dp(12)
                    spacing: Metrics.dp(4)
                }
            }
        }
    }

    Rectangle {
        objectName: "pane_divider"
        color: Qt.rgba(0.5, 0.5, 0.5, 1)
        x: frame.side_by_side ? settings_pane.width : 0
        y: frame.side_by_side ? 0 : settings_pane.height
        width: frame.side_by_side ? Metrics.dp(2) : frame.width
        height: frame.side_by_side ? frame.height : Metrics.dp(2)
    }

    Item {
        id: preview_pane
        x: frame.side_by_side ? settings_pane.width + Metrics.dp(2) : 0
        y: frame.side_by_side ? 0 : settings_pane.height + Metrics.dp(2)
        width: frame.side_by_side ? frame.width - x : frame.width
        height: frame.side_by_side ? frame.height : frame.height - y

        Row {
            id: preview_header
            height: Metrics.dp(40)
            spacing: Metrics.dp(8)
            Label {
                anchors.verticalCenter: parent.verticalCenter
                text: "Preview"
                font.bold: true
                font.pixelSize: Metrics.dp(18)
            }
            Button {
                objectName: "grid_button"
                flat: true
                width: Metrics.dp(40)
                height: Metrics.dp(40)
                opacity: frame.editor && frame.editor.show_grid ? 1 : 0.5
                contentItem: Label {
                    font.family: MdIcons.family
                    font.pixelSize: Metrics.dp(20)
                    color: "white"
                    text: MdIcons.glyph(frame.editor && frame.editor.show_grid ? "grid-large" : "grid-off")
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onReleased: if (frame.editor) frame.editor.show_grid = !frame.editor.show_grid
            }
        }

        readonly property real _rest: height - preview_header.height - tests_heading.height

        Item {
            id: area
            objectName: "preview_area"
            y: preview_header.height
            width: preview_pane.width
            height: preview_pane._rest * 2 / 3
            clip: true
            onWidthChanged: frame.center_preview()
            onHeightChanged: frame.center_preview()

            Rectangle {
                objectName: "grid_backdrop"
                visible: frame.editor && frame.editor.show_grid && frame.editor.preview !== null
                color: Qt.rgba(1, 1, 1, 0.15)
                x: frame.editor && frame.editor.preview ? frame.editor.preview.x : 0
                y: frame.editor && frame.editor.preview ? frame.editor.preview.y : 0
                width: frame.editor && frame.editor.preview ? frame.editor.preview.width : 0
                height: frame.editor && frame.editor.preview ? frame.editor.preview.height : 0
                z: -1
            }
            Item {
                objectName: "grid_guides"
                visible: frame.editor && frame.editor.show_grid
                z: 10
                readonly property real cx: frame.editor && frame.editor.preview ? frame.editor.preview.x + frame.editor.preview.width / 2 : 0
                readonly property real cy: frame.editor && frame.editor.preview ? frame.editor.preview.y + frame.editor.preview.height / 2 : 0
                Rectangle { x: parent.cx - 0.75; y: 0; width: 1.5; height: area.height; color: "black"; opacity: 0.5 }
                Rectangle { x: 0; y: parent.cy - 0.75; width: area.width; height: 1.5; color: "black"; opacity: 0.5 }
                Rectangle { x: parent.cx - 2; y: parent.cy - 2; width: 4; height: 4; radius: 2; color: "white" }
            }
            MouseArea {
                objectName: "preview_drag"
                anchors.fill: parent
                z: 11
                preventStealing: true
                function move_to(mx, my) {
                    const p = frame.editor ? frame.editor.preview : null
                    if (!p || mx < 0 || my < 0 || mx > width || my > height)
                        return
                    p.x = mx - p.width / 2
                    p.y = my - p.height / 2
                }
                onPressed: function (mouse) { move_to(mouse.x, mouse.y) }
                onPositionChanged: function (mouse) { move_to(mouse.x, mouse.y) }
            }
        }

        Label {
            id: tests_heading
            y: area.y + area.height
            height: Metrics.dp(36)
            verticalAlignment: Text.AlignVCenter
            text: "Tests"
            font.bold: true
            font.pixelSize: Metrics.dp(18)
        }
        Flickable {
            id: tests_scroll
            objectName: "tests_scroll"
            y: tests_heading.y + tests_heading.height
            width: preview_pane.width
            height: preview_pane._rest / 3
            clip: true
            contentHeight: tests_column.implicitHeight
            flickableDirection: Flickable.VerticalFlick
            ScrollBar.vertical: ScrollBar { width: Metrics.dp(10); policy: ScrollBar.AsNeeded }
            Column {
                id: tests_column
                width: tests_scroll.width - Metrics.dp(12)
                x: Metrics.dp(4)
                spacing: Metrics.dp(4)
            }
        }
    }

    Component.onCompleted: {
        if (editor && editor.preview) {
            editor.preview.parent = area
            center_preview()
        }
    }
    onPreview_sizeChanged: center_preview()
}

// A form row whose colour dot at the right end opens the colour picker. A release on the dot's strip
// (the last 45 dp of the row) opens it; OK takes the picked colour, CANCEL keeps the old one.
import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Velquist

Label {
    id: root
    // RGBA, four numbers from 0 to 1.
    property var selected_color: [1, 1, 1, 1]
    // The open picker dialog, or null.
    property var picker_dialog: null
    readonly property bool clear: Number(selected_color[3]) === 0

    function open_picker() {
        const picker = picker_component.createObject(root, { color_selected: root.selected_color.slice() })
        let dialog = null
        dialog = AlertView.editor_popup("Select Color", picker, function (ok) {
            if (ok)
                root.selected_color = picker.color_selected.slice()
            if (dialog)
                dialog.dismiss()
            root.picker_dialog = null
        })
        picker_dialog = dialog
        return dialog
    }

    height: Metrics.dp(45)
    horizontalAlignment: Text.AlignLeft
    verticalAlignment: Text.AlignVCenter
    wrapMode: Text.Wrap
    rightPadding: Metrics.dp(50)

    Component {
        id: picker_component
        ColorPickerView {}
    }

    Rectangle {
        id: dot
        objectName: "dot"
        x: root.width - Metrics.dp(45)
        y: root.height - Metrics.dp(40)
        width: Metrics.dp(35)
        height: Metrics.dp(35)
        radius: width / 2
        antialiasing: true
        color: root.enabled ? Qt.rgba(root.selected_color[0], root.selected_color[1], root.selected_color[2],
                                      root.selected_color[3])
                            : Qt.rgba(0, 0, 0, 0.5)
        border.width: root.clear ? 2 : 0
        border.color: "red"
    }
    // A colour without alpha: a red stroke across the dot.
    Shape {
        objectName: "clear_stroke"
        anchors.fill: parent
        visible: root.clear
        antialiasing: true
        ShapePath {
            strokeColor: "red"
            strokeWidth: 2
            fillColor: "transparent"
            startX: root.width - Metrics.dp(40); startY: root.height - Metrics.dp(10)
            PathLine { x: root.width - Metrics.dp(15); y: root.height - Metrics.dp(35) }
        }
    }
    MouseArea {
        anchors.fill: parent
        onReleased: (mouse) => {
            if (mouse.x > root.width - Metrics.dp(45) && mouse.x < root.width)
                root.open_picker()
        }
    }
}

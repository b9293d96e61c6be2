// The twenty preset colours of the colour picker, five rows of four. A press on one makes it
// color_selected and signals picked().
import QtQuick
import QtQuick.Layouts
import Velquist

GridLayout {
    id: root
    property var color_selected: [1, 1, 1, 1]
    signal picked()
    readonly property var preset_colors: [
        "#D32F2F", "#C2185B", "#7B1FA2", "#512DA8",
        "#303F9F", "#1976D2", "#0288D1", "#0097A7",
        "#00796B", "#388E3C", "#689F38", "#AFB42B",
        "#FBC02D", "#FFA000", "#F57C00", "#E64A19",
        "#5D4037", "#455A64", "#424242", "#E0E0E0"
    ]

    rows: 5
    columns: 4
    rowSpacing: Metrics.dp(10)
    columnSpacing: Metrics.dp(10)

    Repeater {
        model: root.preset_colors
        ColorButton {
            required property string modelData
            required property int index
            objectName: "color_button_" + index
            grid: root
            color: ColorTools.rgba_from_hex(modelData)
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }
}

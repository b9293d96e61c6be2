import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

// The "Gauge Overrides" tab: minimum, maximum, precision, colour and "Restore defaults".
ScrollView {
    id: tab
    property ChannelOverrideEditor editor
    readonly property bool vertical: editor && editor.orientation === "vertical"
    clip: true
    ScrollBar.vertical.width: Metrics.dp(15)
    onWidthChanged: if (editor && Window.window) editor.set_window_width_dp(Window.window.width / Metrics.dp(1))

    ColumnLayout {
        width: tab.availableWidth - Metrics.dp(40)
        x: Metrics.dp(20)
        y: Metrics.dp(15)
        spacing: Metrics.dp(10)

        // A bound of the range: a decimal field, read as every decimal field is. Left with a number, it shows
        // the bound as the editor keeps it; a text that is no number ("1.000" where the desktop groups
        // thousands with ".") stays, says why beside the field, and SAVE waits on it, naming it. The field is
        // filled afresh only when its own bound or its decimals change, and not while it holds such a text,
        // which stays through every edit of another field until the user mends it or the form is filled for
        // another channel.
        component RangeField: FloatValueField {
            id: range_field
            property var shown_value: undefined
            signal taken(real value)
            anchors.fill: parent
            function bound_text() {
                return tab.editor && shown_value !== undefined ? FieldRules.field_text(shown_value.toFixed(tab.editor.precision)) : ""
            }
            function refill(always) {
                if (always || insertion_filter.held === "")
                    text = bound_text()
            }
            onShown_valueChanged: refill(false)
            Component.onCompleted: refill(true)
            Connections {
                target: tab.editor
                function onPrecisionChanged() { range_field.refill(false) }
                function onFilled() { range_field.refill(true) }
            }
            onEditingFinished: {
                const v = FieldRules.parse_decimal(text)
                if (v === undefined)
                    return
                taken(v)
                // The bound of record shown again, as the editor keeps it ("5" left shows "5.00").
                refill(true)
            }
        }

        component Row: GridLayout {
            property string label
            default property alias field: holder.data
            Layout.fillWidth: true
            columns: tab.vertical ? 1 : 2
            Label {
                text: parent.label
                Layout.fillWidth: true
                horizontalAlignment: tab.vertical ? Text.AlignHCenter : Text.AlignLeft
            }
            Item { id: holder; implicitWidth: Metrics.dp(200); implicitHeight: Metrics.dp(45); Layout.alignment: Qt.AlignHCenter }
        }

        Row {
            label: "Min value"
            RangeField {
                objectName: "min_value_field"
                field_name: "Min value"
                shown_value: tab.editor ? tab.editor.min_value : undefined
                onTaken: function (v) { if (tab.editor) tab.editor.edit_min_value(v) }
            }
        }
        HLineSeparator { Layout.fillWidth: true }
        Row {
            label: "Max value"
            RangeField {
                objectName: "max_value_field"
                field_name: "Max value"
                shown_value: tab.editor ? tab.editor.max_value : undefined
                onTaken: function (v) { if (tab.editor) tab.editor.edit_max_value(v) }
            }
        }
        HLineSeparator { Layout.fillWidth: true; visible: !tab.editor || tab.editor.enable_precision }
        Row {
            label: "Precision"
            visible: !tab.editor || tab.editor.enable_precision
            // Typed as every whole-number field is ("2,5" is refused, never 2 or 3), or stepped.
            StepField {
                objectName: "precision_field"
                field_name: "Precision"
                anchors.fill: parent
                whole: true
                min_value: 0
                max_value: 6
                value: tab.editor ? tab.editor.precision : 0
                onEdited: function (v) { if (tab.editor) tab.editor.edit_precision(Math.max(0, Math.min(6, v))) }
            }
        }
        HLineSeparator { Layout.fillWidth: true; visible: !tab.editor || tab.editor.enable_color }
        RowLayout {
            objectName: "color_section"
            visible: !tab.editor || tab.editor.enable_color
            Layout.fillWidth: true
            Label { text: "Color"; Layout.fillWidth: true }
            CheckBox {
                id: auto_box
                objectName: "autoselect_color"
                implicitWidth: Metrics.dp(40)
                checked: tab.editor ? tab.editor.autoselect_color : true
                onToggled: if (tab.editor) tab.editor.edit_autoselect_color(checked)
            }
            Label { text: "auto-select"; font.pixelSize: Metrics.dp(18) }
            Item {
                implicitWidth: Metrics.dp(50)
                implicitHeight: Metrics.dp(50)
                ColorBlock {
                    id: block
                    color: tab.editor ? tab.editor.base_color : [1, 1, 1, 1]
                    width: auto_box.checked ? 0 : Metrics.dp(50)
                    height: width
                    x: auto_box.checked ? Metrics.dp(25) : 0
                    y: x
                    Behavior on width { NumberAnimation { duration: 500; easing.type: Easing.InOutCirc } }
                    Behavior on x { NumberAnimation { duration: 500; easing.type: Easing.InOutCirc } }
                    onPressed: color_dialog.open()
                }
            }
        }
        Button {
            objectName: "restore_defaults"
            text: "Restore defaults"
            Layout.fillWidth: true
            Layout.preferredHeight: Metrics.dp(45)
            Material.background: KitTheme.primary_dark
            onClicked: if (tab.editor) tab.editor.restore_defaults()
        }
    }

    ResponsiveDialog {
        id: color_dialog
        title: "Select Color"
        size_hint: null
        size: [Metrics.dp(600), Metrics.dp(400)]
        content: ColorPickerView { id: picker; color_selected: tab.editor ? tab.editor.base_color : [1, 1, 1, 1] }
        buttons: [["CANCEL", function () { color_dialog.dismiss() }],
                  ["SAVE", function () { if (tab.editor) tab.editor.edit_base_color(picker.color_selected); color_dialog.dismiss() }]]
    }
}

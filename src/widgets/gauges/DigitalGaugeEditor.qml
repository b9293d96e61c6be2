// The digital gauge's look editor: every control shows the preview property it writes, so loading a look
// moves them all. The two "position" rows share one menu, which writes the property of the row that
// opened it.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

DigitalGaugeEditorBase {
    id: editor
    readonly property var look_map: editor.look
    readonly property alias frame: frame
    // Once a scale slider has moved, that side follows it (a side of the area's smaller side each).
    property bool scaled_x: false
    property bool scaled_y: false
    property var label_pos_menu: null
    preview_container: preview_grid

    // The preview's elements, row by row from the top left, as the digital gauge lays them out.
    Grid {
        id: preview_grid
        objectName: "digital_preview_grid"
        parent: editor.preview
        width: Math.max(50, editor.preview.width)
        height: Math.max(50, editor.preview.height)
        columns: editor.preview.grid_columns
        rows: editor.preview.grid_rows
        spacing: editor.preview.grid_spacing
        flow: Grid.LeftToRight
    }

    function open_label_pos_menu(field, property) {
        editor._open_label_pos_drop_down(property)
        if (!label_pos_menu)
            label_pos_menu = label_pos_menu_component.createObject(editor)
        label_pos_menu.caller = field
        label_pos_menu.open()
        return label_pos_menu
    }

    Component {
        id: label_pos_menu_component
        FixedMDDropdownMenu {
            id: m
            objectName: "label_pos_menu"
            width_mult: 2.25
            items: editor.label_positions.map(function (c) {
                return {
                    viewclass: "OneLineListItem",
                    text: c,
                    height: Metrics.dp(45),
                    on_release: function () {
                        m.dismiss()
                        editor.choose_label_position(c)
                    }
                }
            })
        }
    }

    // Inline components see no ids of this file: the editor comes in as a property.
    component PositionRow: Item {
        id: pos_row
        property var editor: null
        property string property_name: ""
        readonly property alias field: pos_field
        width: parent ? parent.width : 0
        height: Metrics.dp(45)
        Label {
            id: pos_label
            width: pos_row.width / 4
            height: pos_row.height
            verticalAlignment: Text.AlignVCenter
            text: "position"
        }
        Button {
            id: pos_field
            objectName: "dropdown_field"
            x: pos_label.width
            width: pos_row.width - pos_label.width
            height: pos_row.height
            flat: true
            text: Markup.as_written(pos_row.editor ? pos_row.editor.look[pos_row.property_name] || "" : "")
            onReleased: pos_row.editor.open_label_pos_menu(pos_field, pos_row.property_name)
        }
    }

    GaugeLookEditorFrame {
        id: frame
        anchors.fill: parent
        editor: editor
        preview_size: {
            const side = Math.min(preview_area.width, preview_area.height)
            return [editor.scaled_x ? side * editor.scale_x : preview_area.width,
                    editor.scaled_y ? side * editor.scale_y : preview_area.height]
        }

        // ---- Background ----
        CentralSectionSeparator { width: parent.width; text: "Background" }
        TextureSelector {
            objectName: "background_texture"; width: parent.width; text: "gradient image"
            onSelected_textureChanged: editor.set_texture("background_encoded_image", _get_encoded_texture())
        }
        LookColorRow { objectName: "background_color"; editor: editor; key: "background_color"; text: "color" }
        LookSliderRow {
            objectName: "corner_radius"; width: parent.width; editor: editor; key: "corner_radius_pct"; pct: true
            text: "corner radius"; range: [0, 100]
        }

        // ---- Outline ----
        CentralSectionSeparator { width: parent.width; text: "Outline" }
        LookSwitchRow { objectName: "outline_enable"; editor: editor; key: "show_outline"; text: "enable" }
        Column {
            width: parent.width
            enabled: Boolean(editor.look_map.show_outline)
            LookSliderRow { objectName: "outline_thickness"; width: parent.width; editor: editor; key: "outline_thickness_pct"; pct: true; text: "thickness"; range: [0, 50] }
            LookColorRow { objectName: "outline_color"; editor: editor; key: "outline_color"; text: "color" }
        }

        // ---- Channel Value ----
        CentralSectionSeparator { width: parent.width; text: "Channel Value" }
        LookColorRow { objectName: "value_color"; editor: editor; key: "channel_labels_colors"; index: 0; text: "color" }
        LookSliderRow { objectName: "value_font_size"; width: parent.width; editor: editor; key: "channel_labels_font_size_pct"; index: 0; pct: true; text: "font size"; range: [0, 100] }

        // ---- Channel Name ----
        CentralSectionSeparator { width: parent.width; text: "Channel Name" }
        LookSwitchRow { objectName: "name_enable"; editor: editor; key: "show_channel_name"; text: "enable" }
        Column {
            width: parent.width
            enabled: Boolean(editor.look_map.show_channel_name)
            LookColorRow { objectName: "name_color"; editor: editor; key: "channel_labels_colors"; index: 1; text: "color" }
            LookSliderRow { objectName: "name_font_size"; width: parent.width; editor: editor; key: "channel_labels_font_size_pct"; index: 1; pct: true; text: "font size"; range: [0, 50] }
            PositionRow { objectName: "name_position"; editor: editor; property_name: "channel_name_position" }
        }

        // ---- Channel Unit ----
        CentralSectionSeparator { width: parent.width; text: "Channel Unit" }
        LookSwitchRow { objectName: "unit_enable"; editor: editor; key: "show_channel_unit"; text: "enable" }
        Column {
            width: parent.width
            enabled: Boolean(editor.look_map.show_channel_unit)
            LookColorRow { objectName: "unit_color"; editor: editor; key: "channel_labels_colors"; index: 2; text: "color" }
            LookSliderRow { objectName: "unit_font_size"; width: parent.width; editor: editor; key: "channel_labels_font_size_pct"; index: 2; pct: true; text: "font size"; range: [0, 50] }
            PositionRow { objectName: "unit_position"; editor: editor; property_name: "channel_unit_position" }
        }

        // ---- Multiple Selections Grouping ----
        CentralSectionSeparator { width: parent.width; text: "Multiple Selections Grouping" }
        LookDropDownRow {
            objectName: "grouping"; text: "gauge grouping layout"; value: editor.grouping_text
            choices: editor.grouping_texts; width_mult: 3
            onChosen: function (c) { editor.choose_grouping(c) }
        }

        // ---- Channel Alert Element ----
        CentralSectionSeparator { width: parent.width; text: "Channel Alert Element" }
        LookDropDownRow {
            objectName: "alert_element"; text: "alert target element"; value: editor.look_map.channel_alert_element || ""
            choices: editor.alert_elements; width_mult: 2.25
            onChosen: function (c) { editor.choose_alert_element(c) }
        }

        tests: [
            GaugeLookTestValueRow { editor: editor },
            GaugeLookTestRangeRow { editor: editor },
            SliderInputControl {
                objectName: "test_precision"
                width: parent ? parent.width : 0
                text: "precision"; min_value: 0; max_value: 5; slider_step: 1; max_text_length: 1
                value: editor.precision
                onValueChanged: if (value !== editor.precision) editor._set_preview_precision(value)
            },
            SliderInputControl {
                objectName: "test_scale_x"
                width: parent ? parent.width : 0
                text: "scale x"; filter: "float"; decimal_places: 1; min_value: 0.1; max_value: 2; slider_step: 0.1; max_text_length: 3
                value: editor.scale_x
                onValueChanged: if (value !== editor.scale_x) { editor.scaled_x = true; editor.scale_x = value }
            },
            SliderInputControl {
                objectName: "test_scale_y"
                width: parent ? parent.width : 0
                text: "scale y"; filter: "float"; decimal_places: 1; min_value: 0.1; max_value: 2; slider_step: 0.1; max_text_length: 3
                value: editor.scale_y
                onValueChanged: if (value !== editor.scale_y) { editor.scaled_y = true; editor.scale_y = value }
            },
            SliderInputControl {
                objectName: "test_laps"
                width: parent ? parent.width : 0
                text: "multiple selections"; min_value: 1; max_value: 4; slider_step: 1; max_text_length: 1
                value: editor.lap_count
                onValueChanged: if (value !== editor.lap_count) editor._simulate_active_laps(value)
            }
        ]
    }
}

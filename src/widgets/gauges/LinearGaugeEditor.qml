// The linear gauge's look editor: every control shows the preview property it writes, so loading a look
// moves them all. Rows of an element are enabled only while its switch is on. The central markers'
// offsets move along the screen's axes whatever the orientation.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

LinearGaugeEditorBase {
    id: editor
    readonly property var look_map: editor.look
    readonly property var r: editor.ranges
    readonly property alias frame: frame

    LinearGaugeCanvas {
        objectName: "linear_preview_canvas"
        parent: editor.preview
        gauge: editor.preview
        width: Math.max(50, editor.preview.width)
        height: Math.max(50, editor.preview.height)
    }

    // "offset x" / "offset y" of the central value (item 0) or the channel name (item 1), as the screen
    // shows them. Inline components see no ids of this file: the editor comes in as a property.
    component OffsetRow: SliderInputControl {
        property var editor: null
        property int item: 0
        property string axis: "x"
        readonly property real source_value: editor ? Number(editor.central_offsets[(item === 0 ? "value_" : "name_") + axis] || 0) : 0
        width: parent ? parent.width : 0
        height: Metrics.dp(40)
        text: "offset " + axis
        min_value: 0; max_value: 100; slider_step: 1; max_text_length: 3
        onSource_valueChanged: if (Math.abs(value - source_value) > 1e-9) value = source_value
        Component.onCompleted: value = source_value
        onValueChanged: if (editor && !editor.syncing && Math.abs(value - source_value) > 1e-6) editor.set_central_offset(item, axis, value)
    }

    GaugeLookEditorFrame {
        id: frame
        anchors.fill: parent
        editor: editor
        preview_size: editor.look_map.orientation === "vertical"
                      ? [preview_area.width * editor.scale_x / 2, preview_area.height * editor.scale_y]
                      : [preview_area.width * editor.scale_x, preview_area.height * editor.scale_y / 2]

        // ---- Displacement ----
        CentralSectionSeparator { width: parent.width; text: "Displacement" }
        LookDropDownRow {
            objectName: "orientation"; text: "orientation"; value: editor.look_map.orientation || ""
            choices: editor.orientations; width_mult: 2.25
            onChosen: function (c) { editor.choose_orientation(c) }
        }
        LookDropDownRow {
            objectName: "movement_direction"; text: "movement direction"; value: editor.look_map.movement_direction || ""
            choices: editor.movement_directions; width_mult: 2.25
            onChosen: function (c) { editor.choose_movement_direction(c) }
        }

        // ---- Background ----
        CentralSectionSeparator { width: parent.width; text: "Background" }
        FileSelector {
            objectName: "background_image"; width: parent.width; text: "import image"
            file_path: editor.file_paths.background_encoded_image || ""
            button_release_cb: function () { editor._select_image("background_encoded_image") }
        }
        LookColorRow { objectName: "background_color"; editor: editor; key: "background_color"; text: "color" }
        TextureSelector {
            objectName: "background_texture"; width: parent.width; text: "gradient image"
            // The imported file's name stays in its field.
            onSelected_textureChanged: editor.set_look_value("background_encoded_image", _get_encoded_texture())
        }

        // ---- Custom font ----
        CentralSectionSeparator { width: parent.width; text: "Custom font" }
        FileSelector {
            objectName: "font_file"; width: parent.width; text: "import font"
            file_path: editor.file_paths.font || ""
            button_release_cb: function () { editor._select_font() }
        }

        // ---- Ticks ----
        CentralSectionSeparator { width: parent.width; text: "Ticks" }
        LookSliderRow {
            objectName: "value_interval"; width: parent.width; editor: editor; key: "major_ticks_value_interval"
            text: "value interval"; range: [1, 10000]; max_text_length: 5
            enabled: editor.look_map.show_major_ticks || editor.look_map.show_label_markers
        }

        LeftSectionSeparator { text: "Major Ticks" }
        LookSwitchRow { objectName: "major_enable"; editor: editor; key: "show_major_ticks"; text: "enable" }
        Column {
            width: parent.width
            enabled: Boolean(editor.look_map.show_major_ticks)
            LookColorRow { objectName: "major_color"; editor: editor; key: "major_ticks_color"; text: "color" }
            LookSliderRow { objectName: "major_offset"; width: parent.width; editor: editor; key: "major_ticks_offset_pct"; pct: true; text: "offset"; range: editor.r.major_offset }
            LookSliderRow { objectName: "major_thickness"; width: parent.width; editor: editor; key: "major_ticks_thickness_pct"; pct: true; text: "thickness"; range: editor.r.major_thickness }
            LookSliderRow { objectName: "major_length"; width: parent.width; editor: editor; key: "major_ticks_length_pct"; pct: true; text: "length"; range: editor.r.major_length }
        }

        LeftSectionSeparator { text: "Value Ticks" }
        LookSwitchRow { objectName: "value_ticks_enable"; editor: editor; key: "show_label_markers"; text: "enable" }
        Column {
            width: parent.width
            enabled: Boolean(editor.look_map.show_label_markers)
            LookDropDownRow {
                objectName: "multiplier"; text: "multiplier value"; value: editor.multiplier_text
                choices: editor.multiplier_texts; width_mult: 1.6
                onChosen: function (c) { editor.choose_multiplier(c) }
            }
            LookColorRow { objectName: "markers_color"; editor: editor; key: "label_markers_color"; text: "markers color" }
            LookSliderRow { objectName: "label_offset"; width: parent.width; editor: editor; key: "label_markers_offset_pct"; pct: true; text: "offset"; range: [0, 100] }
            LookSliderRow { objectName: "label_font_size"; width: parent.width; editor: editor; key: "label_markers_font_size_pct"; pct: true; text: "font size"; range: [0, 50] }
        }

        LeftSectionSeparator { text: "Minor Ticks" }
        LookSwitchRow {
            objectName: "minor_enable"; editor: editor; key: "show_minor_ticks"; text: "enable"
            shown: editor.minor_ticks_switch
            touch: function (on) { editor.touch_minor_ticks_switch(on) }
        }
        Column {
            width: parent.width
            enabled: Boolean(editor.look_map.show_minor_ticks) && Boolean(editor.look_map.show_major_ticks)
            LookColorRow { objectName: "minor_color"; editor: editor; key: "minor_ticks_color"; text: "color" }
            LookSliderRow { objectName: "minor_count"; width: parent.width; editor: editor; key: "minor_ticks_count"; text: "count"; range: editor.r.minor_count }
            LookSliderRow { objectName: "minor_offset"; width: parent.width; editor: editor; key: "minor_ticks_offset_pct"; pct: true; text: "offset"; range: editor.r.minor_offset }
            LookSliderRow { objectName: "minor_thickness"; width: parent.width; editor: editor; key: "minor_ticks_thickness_pct"; pct: true; text: "thickness"; range: [0, 50] }
            LookSliderRow { objectName: "minor_length"; width: parent.width; editor: editor; key: "minor_ticks_length_pct"; pct: true; text: "length"; range: editor.r.minor_length }
        }

        // ---- Central Value Marker ----
        CentralSectionSeparator { width: parent.width; text: "Central Value Marker" }
        LookSwitchRow { objectName: "central_value_enable"; editor: editor; key: "show_central_value_label"; text: "enable" }
        Column {
            width: parent.width
            enabled: Boolean(editor.look_map.show_central_value_label)
            LookColorRow { objectName: "central_value_color"; editor: editor; key: "central_markers_color"; index: 0; text: "marker color" }
            OffsetRow { objectName: "central_value_x"; editor: editor; item: 0; axis: "x" }
            OffsetRow { objectName: "central_value_y"; editor: editor; item: 0; axis: "y" }
            LookSliderRow { objectName: "central_value_size"; width: parent.width; editor: editor; key: "central_markers_font_size_pct"; index: 0; pct: true; text: "font size"; range: [0, 50] }
        }

        // ---- Channel Name ----
        CentralSectionSeparator { width: parent.width; text: "Channel Name" }
        LookSwitchRow { objectName: "channel_name_enable"; editor: editor; key: "show_central_channel_name"; text: "enable" }
        LookSwitchRow {
            objectName: "unit_enable"; editor: editor; key: "show_central_channel_unit"; text: "show unit label"
            shown: editor.unit_switch
            touch: function (on) { editor.touch_unit_switch(on) }
        }
        Column {
            width: parent.width
            enabled: Boolean(editor.look_map.show_central_channel_name)
            LookColorRow { objectName: "channel_name_color"; editor: editor; key: "central_markers_color"; index: 1; text: "marker color" }
            OffsetRow { objectName: "channel_name_x"; editor: editor; item: 1; axis: "x" }
            OffsetRow { objectName: "channel_name_y"; editor: editor; item: 1; axis: "y" }
            LookSliderRow { objectName: "channel_name_size"; width: parent.width; editor: editor; key: "central_markers_font_size_pct"; index: 1; pct: true; text: "font size"; range: [0, 25] }
        }

        // ---- Needle ----
        CentralSectionSeparator { width: parent.width; text: "Needle" }
        LookSwitchRow {
            objectName: "needle_enable"; editor: editor; key: "show_needle"; text: "enable"
            touch: function (on) { editor.set_show_needle(on) }
        }
        Column {
            width: parent.width
            enabled: Boolean(editor.look_map.show_needle)
            FileSelector {
                objectName: "needle_image"; width: parent.width; text: "import image"
                file_path: editor.file_paths.needle_encoded_image || ""
                button_release_cb: function () { editor._select_image("needle_encoded_image") }
            }
            LookColorRow { objectName: "needle_color"; editor: editor; key: "needle_color"; text: "color" }
            LookSliderRow { objectName: "needle_width"; width: parent.width; editor: editor; key: "needle_size_pct"; index: 0; pct: true; text: "width"; range: [0, 50] }
            LookSliderRow { objectName: "needle_length"; width: parent.width; editor: editor; key: "needle_size_pct"; index: 1; pct: true; text: "length"; range: [0, 100] }
            LookSliderRow { objectName: "needle_offset"; width: parent.width; editor: editor; key: "needle_offset_pct"; pct: true; text: "offset"; range: editor.r.needle_offset }
        }

        // ---- Sweep ----
        CentralSectionSeparator { width: parent.width; text: "Sweep" }
        LookSwitchRow { objectName: "sweep_enable"; editor: editor; key: "show_sweep_line_drawing"; text: "enable" }
        Column {
            width: parent.width
            enabled: Boolean(editor.look_map.show_sweep_line_drawing)
            LookColorRow { objectName: "sweep_primary"; editor: editor; key: "sweep_line_properties"; index: 0; text: "primary color" }
            LookColorRow { objectName: "sweep_secondary"; editor: editor; key: "sweep_line_properties"; index: 1; text: "secondary color" }
            LookSwitchRow { objectName: "sweep_glow"; editor: editor; key: "sweep_line_properties"; index: 2; text: "enable glow effect" }
            LookSliderRow { objectName: "sweep_width"; width: parent.width; editor: editor; key: "sweep_line_properties"; index: 3; pct: true; text: "sweep width"; range: editor.r.sweep_width }
            LookSliderRow { objectName: "sweep_offset"; width: parent.width; editor: editor; key: "sweep_line_properties"; index: 4; pct: true; text: "offset"; range: editor.r.sweep_offset }
            LeftSectionSeparator { text: "Mask" }
            FileSelector {
                objectName: "mask_image"; width: parent.width; text: "import image"
                file_path: editor.file_paths.mask_encoded_image || ""
                button_release_cb: function () { editor._select_image("mask_encoded_image") }
            }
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
                onValueChanged: if (value !== editor.scale_x) editor.scale_x = value
            },
            SliderInputControl {
                objectName: "test_scale_y"
                width: parent ? parent.width : 0
                text: "scale y"; filter: "float"; decimal_places: 1; min_value: 0.1; max_value: 2; slider_step: 0.1; max_text_length: 3
                value: editor.scale_y
                onValueChanged: if (value !== editor.scale_y) editor.scale_y = value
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

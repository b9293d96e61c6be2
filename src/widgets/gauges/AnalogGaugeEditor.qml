// The analog gauge's look editor: every control shows the preview property it writes, so loading a look
// moves them all. Rows of an element are enabled only while its switch is on.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

AnalogGaugeEditorBase {
    id: the_editor
    readonly property var look_map: the_editor.look
    readonly property var r: the_editor.ranges
    readonly property alias frame: frame

    AnalogDial {
        objectName: "analog_preview_dial"
        parent: the_editor.preview
        gauge: the_editor.preview
        width: Math.max(50, the_editor.preview.width)
        height: Math.max(50, the_editor.preview.height)
    }

    GaugeLookEditorFrame {
        id: frame
        anchors.fill: parent
        editor: the_editor
        preview_size: {
            const side = Math.min(preview_area.width, preview_area.height) * the_editor.scale_x
            return [side, side]
        }

        // ---- Drawing Range ----
        CentralSectionSeparator { width: parent.width; text: "Drawing Range" }
        LookSliderRow {
            objectName: "angle_start"; width: parent.width; editor: the_editor; key: "angle_start"; text: "angle start"
            range: the_editor.r.angle_start; max_text_length: 4
            write: function (v) { the_editor.set_angle("start", v) }
            onIncorrect_value_adjusted: function (v) { the_editor.angle_adjusted("start", v) }
        }
        LookSliderRow {
            objectName: "angle_end"; width: parent.width; editor: the_editor; key: "angle_end"; text: "angle end"
            range: the_editor.r.angle_end; max_text_length: 4
            write: function (v) { the_editor.set_angle("end", v) }
            onIncorrect_value_adjusted: function (v) { the_editor.angle_adjusted("end", v) }
        }

        // ---- Background ----
        CentralSectionSeparator { width: parent.width; text: "Background" }
        FileSelector {
            objectName: "background_image"; width: parent.width; text: "import image"
            file_path: the_editor.file_paths.background_encoded_image || ""
            button_release_cb: function () { the_editor._select_image("background_encoded_image") }
        }
        TextureSelector {
            objectName: "background_texture"; width: parent.width; text: "gradient image"
            onSelected_textureChanged: the_editor.set_texture("background_encoded_image", _get_encoded_texture())
        }
        LookColorRow { objectName: "background_color"; editor: the_editor; key: "background_color"; text: "color" }
        LookSliderRow {
            objectName: "extra_angle"; width: parent.width; editor: the_editor; key: "extra_angle"; text: "extra side angles"
            range: the_editor.r.extra_angle; filter: "float"; slider_step: 0.5; max_text_length: 5
        }

        // ---- Ticks ----
        CentralSectionSeparator { width: parent.width; text: "Ticks" }
        LookSliderRow {
            objectName: "value_interval"; width: parent.width; editor: the_editor; key: "major_ticks_value_interval"
            text: "value interval"; range: [1, 10000]; max_text_length: 5
            enabled: the_editor.look_map.show_major_ticks || the_editor.look_map.show_label_markers
        }

        LeftSectionSeparator { text: "Major Ticks" }
        LookSwitchRow { objectName: "major_enable"; editor: the_editor; key: "show_major_ticks"; text: "enable" }
        Column {
            width: parent.width
            enabled: Boolean(the_editor.look_map.show_major_ticks)
            LookColorRow { objectName: "major_color"; editor: the_editor; key: "major_ticks_color"; text: "color" }
            LookSliderRow { objectName: "major_offset"; width: parent.width; editor: the_editor; key: "major_ticks_offset_pct"; pct: true; text: "offset"; range: the_editor.r.major_offset }
            LookSliderRow { objectName: "major_width"; width: parent.width; editor: the_editor; key: "major_ticks_width_pct"; pct: true; text: "width"; range: [1, 50] }
            LookSliderRow { objectName: "major_length"; width: parent.width; editor: the_editor; key: "major_ticks_height_pct"; pct: true; text: "length"; range: the_editor.r.major_length }
        }

        LeftSectionSeparator { text: "Value Ticks" }
        LookSwitchRow { objectName: "value_ticks_enable"; editor: the_editor; key: "show_label_markers"; text: "enable" }
        Column {
            width: parent.width
            enabled: Boolean(the_editor.look_map.show_label_markers)
            LookDropDownRow {
                objectName: "multiplier"; text: "multiplier value"; value: the_editor.multiplier_text
                choices: the_editor.multiplier_texts; width_mult: 1.6
                onChosen: function (c) { the_editor.choose_multiplier(c) }
            }
            FileSelector {
                objectName: "font_file"; width: parent.width; text: "import font"
                file_path: the_editor.file_paths.font || ""
                button_release_cb: function () { the_editor._select_font() }
            }
            LookColorRow { objectName: "markers_color"; editor: the_editor; key: "label_markers_color"; text: "markers color" }
            LookSliderRow { objectName: "label_offset"; width: parent.width; editor: the_editor; key: "label_markers_offset_pct"; pct: true; text: "offset"; range: the_editor.r.label_offset }
            LookSliderRow { objectName: "label_font_size"; width: parent.width; editor: the_editor; key: "label_markers_font_size_pct"; pct: true; text: "font size"; range: [0, 50] }
        }

        LeftSectionSeparator { text: "Minor Ticks" }
        LookSwitchRow {
            objectName: "minor_enable"; editor: the_editor; key: "show_minor_ticks"; text: "enable"
            shown: the_editor.minor_ticks_switch
            touch: function (on) { the_editor.touch_minor_ticks_switch(on) }
        }
        Column {
            width: parent.width
            enabled: Boolean(the_editor.look_map.show_minor_ticks) && Boolean(the_editor.look_map.show_major_ticks)
            LookColorRow { objectName: "minor_color"; editor: the_editor; key: "minor_ticks_color"; text: "color" }
            LookSliderRow { objectName: "minor_count"; width: parent.width; editor: the_editor; key: "minor_ticks_count"; text: "count"; range: the_editor.r.minor_count }
            LookSliderRow { objectName: "minor_offset"; width: parent.width; editor: the_editor; key: "minor_ticks_offset_pct"; pct: true; text: "offset"; range: the_editor.r.minor_offset }
            LookSliderRow { objectName: "minor_width"; width: parent.width; editor: the_editor; key: "minor_ticks_width_pct"; pct: true; text: "width"; range: [1, 50] }
            LookSliderRow { objectName: "minor_length"; width: parent.width; editor: the_editor; key: "minor_ticks_height_pct"; pct: true; text: "length"; range: the_editor.r.minor_length }
        }

        // ---- Central Value Marker ----
        CentralSectionSeparator { width: parent.width; text: "Central Value Marker" }
        LookSwitchRow { objectName: "central_value_enable"; editor: the_editor; key: "show_central_value_label"; text: "enable" }
        Column {
            width: parent.width
            enabled: Boolean(the_editor.look_map.show_central_value_label)
            LookColorRow { objectName: "central_value_color"; editor: the_editor; key: "central_markers_color"; index: 0; text: "marker color" }
            LookSliderRow { objectName: "central_value_x"; width: parent.width; editor: the_editor; key: "central_markers_offsets_pct"; index: 0; sub: 0; pct: true; text: "offset x"; range: [0, 100] }
            LookSliderRow { objectName: "central_value_y"; width: parent.width; editor: the_editor; key: "central_markers_offsets_pct"; index: 0; sub: 1; pct: true; text: "offset y"; range: [0, 100] }
            LookSliderRow { objectName: "central_value_size"; width: parent.width; editor: the_editor; key: "central_markers_font_size_pct"; index: 0; pct: true; text: "font size"; range: [0, 25] }
        }

        // ---- Channel Name ----
        CentralSectionSeparator { width: parent.width; text: "Channel Name" }
        LookSwitchRow { objectName: "channel_name_enable"; editor: the_editor; key: "show_central_channel_name"; text: "enable" }
        LookSwitchRow {
            objectName: "unit_enable"; editor: the_editor; key: "show_central_channel_unit"; text: "show unit label"
            shown: the_editor.unit_switch
            touch: function (on) { the_editor.touch_unit_switch(on) }
        }
        Column {
            width: parent.width
            enabled: Boolean(the_editor.look_map.show_central_channel_name)
            LookColorRow { objectName: "channel_name_color"; editor: the_editor; key: "central_markers_color"; index: 1; text: "marker color" }
            LookSliderRow { objectName: "channel_name_x"; width: parent.width; editor: the_editor; key: "central_markers_offsets_pct"; index: 1; sub: 0; pct: true; text: "offset x"; range: [0, 100] }
            LookSliderRow { objectName: "channel_name_y"; width: parent.width; editor: the_editor; key: "central_markers_offsets_pct"; index: 1; sub: 1; pct: true; text: "offset y"; range: [0, 100] }
            LookSliderRow { objectName: "channel_name_size"; width: parent.width; editor: the_editor; key: "central_markers_font_size_pct"; index: 1; pct: true; text: "font size"; range: [0, 25] }
        }

        // ---- Needle ----
        CentralSectionSeparator { width: parent.width; text: "Needle" }
        LookSwitchRow { objectName: "needle_enable"; editor: the_editor; key: "show_needle"; text: "enable" }
        Column {
            width: parent.width
            enabled: Boolean(the_editor.look_map.show_needle)
            FileSelector {
                objectName: "needle_image"; width: parent.width; text: "import image"
                file_path: the_editor.file_paths.needle_encoded_image || ""
                button_release_cb: function () { the_editor._select_image("needle_encoded_image") }
            }
            LookColorRow { objectName: "needle_color"; editor: the_editor; key: "needle_color"; text: "color" }
            LookSliderRow { objectName: "needle_width"; width: parent.width; editor: the_editor; key: "needle_size_pct"; index: 0; pct: true; text: "width"; range: [0, 100] }
            LookSliderRow { objectName: "needle_length"; width: parent.width; editor: the_editor; key: "needle_size_pct"; index: 1; pct: true; text: "length"; range: [0, 100] }
            LookSliderRow { objectName: "needle_offset"; width: parent.width; editor: the_editor; key: "needle_offset_pct"; pct: true; text: "offset"; range: [-100, 100]; max_text_length: 4 }
        }

        // ---- Sweep ----
        CentralSectionSeparator { width: parent.width; text: "Sweep" }
        LookSwitchRow { objectName: "sweep_enable"; editor: the_editor; key: "show_sweep_line_drawing"; text: "enable" }
        Column {
            width: parent.width
            enabled: Boolean(the_editor.look_map.show_sweep_line_drawing)
            LookColorRow { objectName: "sweep_primary"; editor: the_editor; key: "sweep_line_properties"; index: 0; text: "primary color" }
            LookColorRow { objectName: "sweep_secondary"; editor: the_editor; key: "sweep_line_properties"; index: 1; text: "secondary color" }
            LookSwitchRow { objectName: "sweep_glow"; editor: the_editor; key: "sweep_line_properties"; index: 2; text: "enable glow effect" }
            LookSliderRow { objectName: "sweep_width"; width: parent.width; editor: the_editor; key: "sweep_line_properties"; index: 3; pct: true; text: "sweep width"; range: [1, 35] }
            LookSliderRow { objectName: "sweep_offset"; width: parent.width; editor: the_editor; key: "sweep_line_properties"; index: 4; pct: true; text: "offset"; range: [0, 75] }
        }

        // ---- Channel Alert Element ----
        CentralSectionSeparator { width: parent.width; text: "Channel Alert Element" }
        LookDropDownRow {
            objectName: "alert_element"; text: "alert target element"; value: the_editor.look_map.channel_alert_element || ""
            choices: the_editor.alert_elements; width_mult: 2.25
            onChosen: function (c) { the_editor.choose_alert_element(c) }
        }

        tests: [
            Row {
                objectName: "test_current_value"
                width: parent ? parent.width : 0
                height: Metrics.dp(40)
                spacing: Metrics.dp(5)
                Label { text: "current value"; width: parent.width * 0.25; height: parent.height; verticalAlignment: Text.AlignVCenter }
                Slider {
                    objectName: "current_value_slider"
                    width: parent.width * 0.55
                    from: the_editor.test_min
                    to: Math.max(the_editor.test_min, the_editor.test_max)
                    stepSize: 0.1
                    value: the_editor.test_value
                    onMoved: the_editor.test_value = value
                }
                Label {
                    objectName: "current_value_label"
                    width: parent.width * 0.2
                    height: parent.height
                    verticalAlignment: Text.AlignVCenter
                    text: the_editor.test_value_text
                    font.pixelSize: text.length > 6 ? Metrics.dp(15) * 6 / text.length : Metrics.dp(15)
                }
            },
            GaugeLookTestRangeRow { editor: the_editor },
            SliderInputControl {
                objectName: "test_precision"
                width: parent ? parent.width : 0
                text: "precision"; min_value: 0; max_value: 5; slider_step: 1; max_text_length: 1
                value: the_editor.precision
                onValueChanged: if (value !== the_editor.precision) the_editor._set_preview_precision(value)
            },
            SliderInputControl {
                objectName: "test_scale"
                width: parent ? parent.width : 0
                text: "scale"; filter: "float"; decimal_places: 1; min_value: 0.1; max_value: 2; slider_step: 0.1; max_text_length: 3
                value: the_editor.scale_x
                onValueChanged: if (value !== the_editor.scale_x) the_editor.scale_x = value
            },
            SliderInputControl {
                objectName: "test_laps"
                width: parent ? parent.width : 0
                text: "multiple selections"; min_value: 1; max_value: 4; slider_step: 1; max_text_length: 1
                value: the_editor.lap_count
                onValueChanged: if (value !== the_editor.lap_count) the_editor._simulate_active_laps(value)
            }
        ]
    }
}

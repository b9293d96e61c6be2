// A label, a slider and a number field kept in step around one value. `filter` ("int" or "float") is the
// kind of the value: the slider and the field show the value truncated to a whole number, or rounded to
// `decimal_places`. Field text that can be no number of its kind stays in the field, which says why, and the
// value stays as it was.
import QtQuick
import Velquist

Item {
    id: root

    property string text: ""
    property string filter: "int"
    property real value: 0
    property real min_value: 0
    property real max_value: 0
    property real slider_step: 0
    property int max_text_length: 3
    property int decimal_places: 1
    // Relative widths of the label, the slider and the field; null (or a null entry): the label as wide
    // as its text, the slider taking what is left, the field 50 dp.
    property var size_hints_x: [0.25, 0.55, 0.2]
    readonly property real shown_value: _shown_value
    property real _shown_value: 0
    // Slider and field changes count once the control is complete (before, the slider clamps to ranges
    // that are still being set).
    property bool _ready: false
    // True while the control itself moves the slider and the field.
    property bool _syncing: false
    readonly property real spacing: Metrics.dp(5)
    // The widths of the three parts: a share of the row less its spacing, or their own.
    readonly property real _share: Math.max(0, width - 2 * spacing)
    readonly property real _label_width: _hint(0) === null ? label.implicitWidth : _share * _hint(0)
    readonly property real _field_width: _hint(2) === null ? Metrics.dp(50) : _share * _hint(2)
    readonly property real _slider_width: _hint(1) === null
                                          ? Math.max(0, width - 2 * spacing - _label_width - _field_width)
                                          : _share * _hint(1)

    signal incorrect_value_adjusted(real value)

    function _convert(v) {
        const n = Number(v)
        return filter === "int" ? Math.trunc(n) : n
    }
    function _shown_of(v) {
        return filter === "int" ? Math.trunc(v) : Number(Number(v).toFixed(Math.max(0, decimal_places)))
    }
    function _text_of(v) {
        if (filter === "int")
            return String(Math.trunc(v))
        return FieldRules.field_text(Number.isInteger(v) ? v.toFixed(1) : String(v))
    }
    function _hint(i) {
        return size_hints_x && size_hints_x[i] !== undefined && size_hints_x[i] !== null ? size_hints_x[i] : null
    }
    function _sync() {
        if (!_ready)
            return
        _syncing = true
        _shown_value = _shown_of(value)
        if (slider.value !== _shown_value)
            slider.value = _shown_value
        field.value = _shown_value
        const t = _text_of(_shown_value)
        if (field.text !== t)
            field.text = t
        _syncing = false
    }
    function _slider_moved(v) {
        if (!_ready || _syncing)
            return
        const converted = _convert(v)
        if (converted !== _convert(value))
            value = converted
    }
    function _field_left(t) {
        // Text that can be no number is the user's to mend: the field says why, and nothing is taken.
        if (!_ready || field.unreadable || t === "" || t === "-")
            return
        // Read as the field reads it ("1,125" is 1.125), never by the script's own rule.
        const n = FieldRules.parse_decimal(t)
        if (n === undefined) {
            _sync()
            return
        }
        value = _convert(n)
    }

    onValueChanged: _sync()
    onFilterChanged: _sync()
    onDecimal_placesChanged: _sync()
    Component.onCompleted: {
        _ready = true
        _sync()
    }

    height: Metrics.dp(40)
    implicitHeight: Metrics.dp(40)
    implicitWidth: label.implicitWidth + Metrics.dp(250)

    // The label's font: Roboto Light at 20 sp unless the owner sets its own (the look editors use their
    // other rows' font, so every label of a form has one size).
    property font label_font: Qt.font({ family: "Roboto", weight: Font.Light, pixelSize: Metrics.sp(20) })

    // In its share of the row a long label shrinks to fit; as wide as its text it keeps its size.
    FitLabel {
        id: label
        objectName: "label"
        text: root.text
        font: root.label_font
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
        fontSizeMode: root._hint(0) === null ? Text.FixedSize : Text.HorizontalFit
        minimum_size: Metrics.sp(10)
        elide: root._hint(0) === null ? Text.ElideNone : Text.ElideRight
        width: root._label_width
        height: root.height
    }
    BetterMDSlider {
        id: slider
        objectName: "slider"
        min: root.min_value
        max: root.max_value
        step: root.slider_step
        value_auto_adjust: true
        x: label.width + root.spacing
        width: root._slider_width
        anchors.verticalCenter: parent.verticalCenter
        onValueChanged: root._slider_moved(value)
    }
    BoundedNumericTextField {
        id: field
        objectName: "field"
        min_value: root.min_value
        max_value: root.max_value
        max_text_length: root.max_text_length
        input_filter: root.filter
        x: slider.x + slider.width + root.spacing
        width: root._field_width
        height: Metrics.dp(28)
        anchors.verticalCenter: parent.verticalCenter
        // The Material field's own padding would leave no room for the text in 28 dp.
        topPadding: 0
        bottomPadding: Metrics.dp(2)
        verticalAlignment: TextInput.AlignVCenter
        onFocus_lost: root._field_left(text)
        onIncorrect_value_adjusted: root.incorrect_value_adjusted(root._convert(field.value))
    }
}

// A slider that keeps its value when its range changes (value_auto_adjust false, the default), even
// outside the new range, until the owner or the user moves it; with value_auto_adjust true a range
// change pulls the value into the range. The handle shows the value within the range.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

Item {
    id: root

    property real min: 0
    property real max: 100
    property real value: 0
    property real step: 0
    property bool value_auto_adjust: false
    readonly property alias pressed: track.pressed
    readonly property alias slider: track

    implicitWidth: track.implicitWidth
    implicitHeight: track.implicitHeight

    function _clamped(v) { return Math.max(Math.min(min, max), Math.min(Math.max(min, max), v)) }
    function _range_changed() {
        if (value_auto_adjust)
            value = _clamped(value)
        track.value = _clamped(value)
    }
    onMinChanged: _range_changed()
    onMaxChanged: _range_changed()
    onValueChanged: if (track.value !== _clamped(value)) track.value = _clamped(value)

    Slider {
        id: track
        objectName: "sliderTrack"
        anchors.fill: parent
        from: root.min
        to: root.max
        stepSize: root.step
        Component.onCompleted: value = root._clamped(root.value)
        onMoved: root.value = value
    }
}

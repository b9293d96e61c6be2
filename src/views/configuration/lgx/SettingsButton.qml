// The button control of a settings row: reports every release with itself; a value set on it is kept
// as `active` and changes nothing visible.
import QtQuick
import QtQuick.Controls
import Velquist

Button {
    id: button
    property var active
    signal on_control(var value)
    function setValue(value) { active = value }
    // Its caption whole ("ADVANCED" in capitals is wider than 80 dp).
    width: Math.max(Metrics.dp(80), implicitWidth)
    height: Metrics.dp(40)
    onReleased: on_control(button)
}

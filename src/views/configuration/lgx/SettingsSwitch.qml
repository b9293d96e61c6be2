// The on/off control of a settings row: reports every change of its state.
import QtQuick
import Velquist

BetterSwitch {
    signal on_control(var value)
    function setValue(value) { checked = !!value }
    onCheckedChanged: on_control(checked)
}

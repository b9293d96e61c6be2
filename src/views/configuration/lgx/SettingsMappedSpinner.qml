// The choice control of a settings row: reports the value of the shown text whenever that text differs
// from the one it reported last.
import QtQuick
import Velquist

MappedSpinner {
    id: spinner
    property string _last_reported: ""
    signal on_control(var value)
    function setValue(v) { setFromValue(v) }
    onValue: function (v) {
        if (spinner.text !== spinner._last_reported) {
            spinner._last_reported = spinner.text
            spinner.on_control(v)
        }
    }
}

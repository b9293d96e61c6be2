// The text control of a settings row: reports every change of its text.
import QtQuick
import Velquist

ValueField {
    signal on_control(var value)
    function setValue(value) { text = value === undefined || value === null ? "" : String(value) }
    onTextChanged: on_control(text)
}

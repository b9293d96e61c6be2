import QtQuick
import QtQuick.Controls
import Velquist

// A one-line text input whose font is half its height.
TextField {
    font.family: "Roboto"
    font.weight: Font.Light
    font.pixelSize: Math.max(1, height / 2)
    verticalAlignment: TextInput.AlignVCenter
}

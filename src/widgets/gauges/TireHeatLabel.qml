import QtQuick
import Velquist

// A tyre zone's value in its heat colour; font 0.8 of the label's height.
Text {
    font.bold: true
    font.pixelSize: Math.max(1, height * 0.8)
    verticalAlignment: Text.AlignVCenter
    textFormat: Text.PlainText
    style: Text.Outline
    styleColor: "black"
}

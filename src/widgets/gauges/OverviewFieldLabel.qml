import QtQuick
import Velquist

// A bold black value label of the overview.
Text {
    font.bold: true
    color: "black"
    verticalAlignment: Text.AlignVCenter
    textFormat: Text.PlainText
}

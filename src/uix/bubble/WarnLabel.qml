// Warning text shown in a bubble: a label over a half-transparent red rectangle.
import QtQuick
import QtQuick.Controls
import Velquist

Label {
    color: "white"
    wrapMode: Text.Wrap
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    textFormat: Text.PlainText
    background: Rectangle { color: Qt.rgba(1.0, 0, 0, 0.5) }
}

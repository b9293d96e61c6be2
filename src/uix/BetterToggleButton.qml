import QtQuick
import QtQuick.Controls
import Velquist

// The stock toggle button in the system's text font.
Button {
    checkable: true
    font.family: "Roboto"
    font.pixelSize: Math.max(1, 0.35 * height)
}

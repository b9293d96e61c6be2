import QtQuick
import QtQuick.Controls
import Velquist

// The stock button in the system's text font, sized to the button's height; `tag` is for the owner.
Button {
    property var tag: null
    font.family: "Roboto"
    font.pixelSize: Math.max(1, 0.35 * height)
}

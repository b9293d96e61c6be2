import QtQuick
import QtQuick.Controls
import Velquist

// One choice of a BetterSpinner, in the same font and size rule.
ItemDelegate {
    font.family: "Roboto"
    font.pixelSize: Math.max(1, 0.5 * height)
}

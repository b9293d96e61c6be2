import QtQuick
import QtQuick.Controls
import Velquist

// A label in the system's light text font.
Label {
    font.family: "Roboto"
    font.weight: Font.Light
    font.pixelSize: Metrics.sp(15)
}

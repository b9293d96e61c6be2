import QtQuick
import QtQuick.Controls
import Velquist

// The chart gauges' outlined option-bar label: a label that can be pressed, drawn white with a black
// outline so it reads over any chart.
LabelButton {
    color: "white"
    style: Text.Outline
    styleColor: "black"
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    elide: Text.ElideRight
    maximumLineCount: 1
}

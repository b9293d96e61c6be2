import QtQuick
import QtQuick.Controls
import Velquist

// One line of text, cut with an ellipsis at the right; `weight` picks the face.
Label {
    // The faces of the text font by weight name.
    readonly property var fonts: ({ "exlight": Font.Thin, "light": Font.Light, "regular": Font.Normal, "bold": Font.Bold })
    property string weight: "light"

    font.family: "Roboto"
    font.weight: fonts[weight] !== undefined ? fonts[weight] : Font.Light
    font.pixelSize: Metrics.sp(15)
    maximumLineCount: 1
    wrapMode: Text.NoWrap
    elide: Text.ElideRight
    verticalAlignment: Text.AlignVCenter
}

import QtQuick
import QtQuick.Controls
import Velquist

// One line of text, cut with an ellipsis at the right; `weight` picks the face: "exlight" and "bold" are
// Titillium Web (TitilliumWeb-ExtraLight.ttf, TitilliumWeb-Bold.ttf), "light" and "regular" the text font.
Label {
    readonly property var fonts: ({
        "exlight": { "family": "Titillium Web", "weight": Font.ExtraLight },
        "light": { "family": "Roboto", "weight": Font.Light },
        "regular": { "family": "Roboto", "weight": Font.Normal },
        "bold": { "family": "Titillium Web", "weight": Font.Bold }
    })
    property string weight: "light"
    readonly property var _face: fonts[weight] !== undefined ? fonts[weight] : fonts["light"]

    font.family: _face.family
    font.weight: _face.weight
    font.pixelSize: Metrics.sp(15)
    maximumLineCount: 1
    wrapMode: Text.NoWrap
    elide: Text.ElideRight
    verticalAlignment: Text.AlignVCenter
}

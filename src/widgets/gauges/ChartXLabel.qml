import QtQuick
import QtQuick.Controls
import Velquist

// The time gap gauge's option bar: the cursor's distance, over half the bar.
Label {
    property var gauge: null
    readonly property real option_width: gauge ? gauge.width / 2 : 0
    width: option_width
    text: gauge ? gauge.x_text : ""
    textFormat: Text.PlainText
    color: "white"
    style: Text.Outline
    styleColor: "black"
    // Material's "Body1".
    font.family: "Roboto"
    font.pixelSize: Metrics.sp(16)
    verticalAlignment: Text.AlignVCenter
    elide: Text.ElideRight
}

// The message of the common dialogs: kit markup, 16 dp, centred both ways, wrapped to the label.
import QtQuick
import QtQuick.Controls
import Velquist

Label {
    property string markup: ""
    objectName: "dialogMessage"
    text: Markup.rich(markup)
    textFormat: Text.RichText
    font.pixelSize: Metrics.dp(16)
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    leftPadding: Metrics.dp(10)
    rightPadding: Metrics.dp(10)
    wrapMode: Text.Wrap
    elide: Text.ElideRight
    color: "white"
    // Links are never followed from dialog text.
    onLinkActivated: function (link) {}
}

// The message of the common dialogs: kit markup, 16 dp, centred both ways, wrapped to the label. The dialog
// grows to show it whole (needed_height); a message longer than even the window has room for scrolls
// within it, rather than running over the title and the buttons.
import QtQuick
import QtQuick.Controls
import Velquist

Flickable {
    id: root
    property alias markup: label.markup
    // The height that shows every line at the current width.
    readonly property real needed_height: Math.ceil(label.implicitHeight)
    clip: true
    contentWidth: width
    contentHeight: label.height
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.VerticalFlick
    interactive: contentHeight > height + 0.5
    ScrollBar.vertical: ScrollBar { policy: root.interactive ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }

    Label {
        id: label
        property string markup: ""
        objectName: "dialogMessage"
        width: root.width
        height: Math.max(root.height, implicitHeight)
        text: Markup.rich(markup)
        textFormat: Text.RichText
        font.pixelSize: Metrics.dp(16)
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        leftPadding: Metrics.dp(10)
        rightPadding: Metrics.dp(10)
        wrapMode: Text.Wrap
        color: "white"
        // Links are never followed from dialog text.
        onLinkActivated: function (link) {}
    }
}

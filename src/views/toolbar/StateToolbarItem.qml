// The track-detection text: one centred line, cut short when too long.
import QtQuick
import QtQuick.Controls
import Velquist

Item {
    id: item

    property string text: ""
    // Given by the toolbar: the item moves between two parents as the toolbar turns narrow, and the
    // theme it would take from a parent is not the toolbar's while it moves.
    property color text_color: "white"

    Label {
        objectName: "state_text"
        anchors.fill: parent
        text: item.text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: Metrics.sp(15)
        color: item.text_color
    }
}

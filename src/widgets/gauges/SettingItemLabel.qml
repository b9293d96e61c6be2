// The value of a custom settings item: a 15 sp label that opens the item's editor on release.
import QtQuick
import QtQuick.Controls
import Velquist

Label {
    id: label
    signal released()
    objectName: "setting_item_label"
    font.pixelSize: Metrics.sp(15)
    verticalAlignment: Text.AlignVCenter
    horizontalAlignment: Text.AlignRight
    elide: Text.ElideLeft
    textFormat: Text.PlainText
    MouseArea {
        anchors.fill: parent
        onReleased: label.released()
    }
}

// A 40 dp form line of the configuration tabs: a right-aligned label beside a text field. The field is
// declared as the line's child and fills the slot at the right.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquist

RowLayout {
    id: line
    property alias label: label.text
    default property alias field: slot.data
    Layout.fillWidth: true
    Layout.preferredHeight: Metrics.dp(40)
    implicitHeight: Metrics.dp(40)
    spacing: Metrics.dp(10)
    Label {
        id: label
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignRight
        verticalAlignment: Text.AlignVCenter
        textFormat: Text.PlainText
    }
    Item {
        id: slot
        Layout.preferredWidth: Math.max(line.width * 0.35, Metrics.dp(200))
        Layout.fillHeight: true
    }
}

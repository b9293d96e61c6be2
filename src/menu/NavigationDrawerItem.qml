// One entry of the side menu: an icon and its text, 50 dp high, with a touch ripple.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

ItemDelegate {
    id: item

    // The icon's name ("icon" is taken by the button itself).
    property string iconName: ""
    property string glyph: ""
    property string description: ""

    signal on_item_selected()

    implicitHeight: Metrics.dp(50)
    leftPadding: Metrics.dp(30)
    topPadding: 0
    bottomPadding: 0

    contentItem: RowLayout {
        spacing: Metrics.dp(10)
        Label {
            Layout.preferredWidth: Metrics.dp(40)
            Layout.preferredHeight: Metrics.dp(40)
            Layout.alignment: Qt.AlignVCenter
            font.family: MdIcons.family
            font.pixelSize: Metrics.dp(32)
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: item.glyph
            color: Material.foreground
        }
        Label {
            objectName: "description"
            Layout.alignment: Qt.AlignVCenter
            Layout.fillWidth: true
            text: item.description
            font.pixelSize: Metrics.dp(15)
            font.weight: Font.Medium
            font.capitalization: Font.AllUppercase
            horizontalAlignment: Text.AlignLeft
            color: Material.foreground
        }
    }

    onClicked: item.on_item_selected()
}

import QtQuick
import QtQuick.Controls
import Velquist

// One icon of the dashboard menu's rows: a Material icon with its caption below it.
AbstractButton {
    id: root
    property string icon_name: ""
    property string caption: ""
    implicitWidth: Metrics.dp(56)
    implicitHeight: Metrics.dp(45)
    contentItem: Item {
        Text {
            objectName: "glyph"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 0
            height: Metrics.dp(30)
            verticalAlignment: Text.AlignVCenter
            font.family: MdIcons.family
            font.pixelSize: Metrics.dp(28)
            color: root.down ? KitTheme.accent_color : "white"
            text: MdIcons.glyph(root.icon_name)
        }
        FitLabel {
            objectName: "caption"
            anchors.bottom: parent.bottom
            width: parent.width
            height: Metrics.dp(15)
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: Metrics.sp(12)
            text: root.caption
        }
    }
}

// A heading between groups of settings rows.
import QtQuick
import QtQuick.Controls
import Velquist

Item {
    property var item: ({})
    property string value: ""
    property int row: -1
    property SettingsPanelModel panel: null
    height: Metrics.dp(48)
    Label {
        anchors.left: parent.left
        anchors.leftMargin: Metrics.dp(16)
        anchors.bottom: parent.bottom
        anchors.bottomMargin: Metrics.dp(8)
        text: parent.item.title || ""
        font.pixelSize: Metrics.sp(15)
        font.bold: true
        color: KitTheme.accent_color
        textFormat: Text.PlainText
    }
}

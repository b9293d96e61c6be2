// The frame of a settings-panel row: its title and description on the left, a control on the right
// (the row's child), a thin line under it.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

Item {
    id: row
    property var item: ({})
    property string value: ""
    property int row: -1
    property SettingsPanelModel panel: null
    default property alias control: slot.data
    property real control_width: Math.max(width * 0.35, Metrics.dp(150))

    objectName: "settings_row_" + (item.key || "")
    height: Math.max(Metrics.dp(64), texts.implicitHeight + Metrics.dp(16))

    Column {
        id: texts
        anchors.left: parent.left
        anchors.leftMargin: Metrics.dp(16)
        anchors.right: slot.left
        anchors.rightMargin: Metrics.dp(16)
        anchors.verticalCenter: parent.verticalCenter
        spacing: Metrics.dp(2)
        Label {
            width: parent.width
            text: row.item.title || ""
            font.pixelSize: Metrics.sp(16)
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
        }
        Label {
            width: parent.width
            text: row.item.desc || ""
            font.pixelSize: Metrics.sp(13)
            color: AppTheme.secondary_foreground_color
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
        }
    }
    Item {
        id: slot
        anchors.right: parent.right
        anchors.rightMargin: Metrics.dp(16)
        anchors.verticalCenter: parent.verticalCenter
        width: row.control_width
        height: Metrics.dp(40)
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Qt.rgba(1, 1, 1, 0.1)
    }
}

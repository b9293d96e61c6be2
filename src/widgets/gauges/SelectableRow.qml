import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

// One row of the type and channel pickers: a check box button, the name centred, and (channel rows)
// a cog while the row is selected. The selected row is filled with the accent colour.
Item {
    id: row
    property int index: 0
    property string name: ""
    property bool selected: false
    property bool show_cog: false
    signal toggled(int index)
    signal customize(int index)

    height: Metrics.dp(56)

    Rectangle {
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: parent.width - Metrics.dp(15)
        color: row.selected ? Material.accentColor : "transparent"
    }
    TouchRippleIconButton {
        id: check
        objectName: "row_check_" + row.name
        anchors.left: parent.left
        anchors.leftMargin: Metrics.dp(10)
        anchors.verticalCenter: parent.verticalCenter
        width: Metrics.dp(30)
        height: Metrics.dp(30)
        icon: row.selected ? "checkbox-marked-outline" : "checkbox-blank-outline"
        onReleased: row.toggled(row.index)
    }
    Label {
        anchors.centerIn: parent
        text: row.name
        font.pixelSize: Math.min(row.width / 12, Metrics.dp(22))
    }
    TouchRippleIconButton {
        objectName: "row_cog_" + row.name
        visible: row.show_cog
        anchors.right: parent.right
        anchors.rightMargin: Metrics.dp(20)
        anchors.verticalCenter: parent.verticalCenter
        width: Metrics.dp(30)
        height: Metrics.dp(30)
        icon: row.selected ? "cog" : ""
        enabled: row.selected
        onReleased: row.customize(row.index)
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

// One row of the type and channel pickers: a check box button, the name centred, and (channel rows)
// a cog while the row is selected. The selected row is filled with the accent colour. A tap anywhere on the
// row (its name included) selects as the check box does; the check box and the cog keep their own taps.
Item {
    id: row
    property int index: 0
    property string name: ""
    property bool selected: false
    property bool show_cog: false
    // Glyphs and name in the scheme's text colour that reads on the fill.
    readonly property color glyph_color: selected ? ColorScheme.text_on(fill.color) : "white"
    signal toggled(int index)
    signal customize(int index)

    height: Metrics.dp(56)

    Rectangle {
        id: fill
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: parent.width - Metrics.dp(15)
        color: row.selected ? Material.accentColor : "transparent"
    }
    // Below the buttons, so their own taps stay theirs.
    MouseArea {
        objectName: "row_area_" + row.name
        anchors.fill: parent
        onClicked: row.toggled(row.index)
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
        color: row.glyph_color
        enabled_color: row.glyph_color
        onReleased: row.toggled(row.index)
    }
    Label {
        objectName: "row_name_" + row.name
        anchors.centerIn: parent
        text: row.name
        font.pixelSize: Math.min(row.width / 12, Metrics.dp(22))
        color: row.selected ? row.glyph_color : Material.foreground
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
        color: row.glyph_color
        enabled_color: row.glyph_color
        enabled: row.selected
        onReleased: row.customize(row.index)
    }
}

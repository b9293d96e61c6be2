import QtQuick
import QtQuick.Controls
import Velquist

// The gear panel of a configurable cell: brightened (shown) or faded (hidden).
Rectangle {
    id: panel
    property bool shown: false
    signal options()
    readonly property color visible_color: Qt.rgba(0.3, 0.3, 0.3, 0.6)
    readonly property color hidden_color: Qt.rgba(0, 0, 0, 0)
    width: Metrics.dp(50)
    height: Metrics.dp(50)
    radius: Metrics.dp(10)
    color: shown ? visible_color : hidden_color
    Behavior on color { ColorAnimation { duration: 500 } }
    Label {
        id: glyph
        anchors.centerIn: parent
        text: MdIcons.glyph("cog")
        font.family: MdIcons.family
        font.pixelSize: panel.height / 2
        color: panel.shown ? "white" : Qt.rgba(0, 0, 0, 0)
        Behavior on color { ColorAnimation { duration: 1000 } }
    }
    MouseArea {
        objectName: "gear_button"
        anchors.fill: parent
        onReleased: panel.options()
    }
}

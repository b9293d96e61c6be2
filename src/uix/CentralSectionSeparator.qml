import QtQuick
import QtQuick.Controls
import Velquist

// A heading centred between two bars, each 10 dp away from the text.
Item {
    id: root
    property alias text: label.text
    property real separator_width: Metrics.dp(10)
    property color separator_color: Qt.rgba(1, 1, 1, 0.2)
    readonly property real bar_length: Math.max(0, (width - label.width) / 2 - Metrics.dp(10))

    implicitHeight: label.implicitHeight

    Label {
        id: label
        anchors.centerIn: parent
        font.pixelSize: Metrics.dp(16)
    }
    Rectangle {
        objectName: "left_bar"
        color: root.separator_color
        x: 0
        width: root.bar_length
        height: root.separator_width
        y: (root.height + label.topPadding - label.bottomPadding) / 2 - root.separator_width / 2
    }
    Rectangle {
        objectName: "right_bar"
        color: root.separator_color
        x: root.width - root.bar_length
        width: root.bar_length
        height: root.separator_width
        y: (root.height + label.topPadding - label.bottomPadding) / 2 - root.separator_width / 2
    }
}

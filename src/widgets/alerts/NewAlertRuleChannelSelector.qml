// The content of "Select Channel": a drop-down of every channel name, the first one chosen.
import QtQuick
import QtQuick.Layouts
import Velquist

Item {
    id: root
    property var channel_list: []
    readonly property string selected_channel: choice.currentIndex >= 0 ? choice.currentText : ""

    RowLayout {
        anchors.fill: parent
        anchors.margins: Metrics.dp(10)
        BaseLabel { text: "Channel" }
        BetterSpinner {
            id: choice
            objectName: "channel_choice"
            Layout.fillWidth: true
            Layout.preferredHeight: Metrics.dp(44)
            model: root.channel_list
            currentIndex: root.channel_list.length > 0 ? 0 : -1
        }
    }
}

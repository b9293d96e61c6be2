// One channel of the preferences' alert list: its name, how many rules it has, edit and delete.
import QtQuick
import QtQuick.Layouts
import Velquist

Item {
    id: root
    property string name: ""
    property string info: ""
    signal edit()
    signal remove()

    height: Metrics.dp(60)

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: Metrics.dp(10)
        BaseLabel {
            objectName: "channel_name"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            text: root.name
            font.pixelSize: Metrics.sp(20)
        }
        BaseLabel {
            objectName: "channel_info"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            text: root.info
        }
        TouchRippleIconButton {
            objectName: "edit_channel"
            Layout.preferredWidth: Metrics.dp(48)
            Layout.preferredHeight: Metrics.dp(48)
            icon: "pencil"
            onReleased: root.edit()
        }
        TouchRippleIconButton {
            objectName: "delete_channel"
            Layout.preferredWidth: Metrics.dp(48)
            Layout.preferredHeight: Metrics.dp(48)
            icon: "delete"
            onReleased: root.remove()
        }
    }
}

// A competitor row: the entry's picture and name, and the upload icon on the user's own devices.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquist

Item {
    id: row_item
    property var row: ({})
    signal selected()
    height: Metrics.dp(65)

    Rectangle {
        anchors.fill: parent
        anchors.leftMargin: Metrics.dp(10)
        anchors.rightMargin: Metrics.dp(10)
        anchors.topMargin: Metrics.dp(5)
        anchors.bottomMargin: Metrics.dp(5)
        radius: Metrics.dp(5)
        color: Qt.rgba(0.1, 0.1, 0.12, 1)
        clip: true
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: "white"
            opacity: 0
            id: ripple
        }
        NumberAnimation { id: fade; target: ripple; property: "opacity"; from: 0.5; to: 0; duration: 400 }
        MouseArea {
            anchors.fill: parent
            onPressed: fade.restart()
            onClicked: row_item.selected()
        }
        RowLayout {
            anchors.fill: parent
            anchors.margins: Metrics.dp(5)
            spacing: Metrics.dp(5)
            Image {
                Layout.preferredWidth: Metrics.dp(45)
                Layout.fillHeight: true
                fillMode: Image.PreserveAspectCrop
                source: row_item.row.user_avatar_url || ""
                asynchronous: true
            }
            Label {
                objectName: "competitor_name"
                Layout.fillWidth: true
                text: row_item.row.name || ""
                font.pixelSize: Metrics.dp(16)
                elide: Text.ElideRight
            }
            Label {
                objectName: "competitor_upload"
                Layout.preferredWidth: Metrics.dp(30)
                Layout.preferredHeight: Metrics.dp(40)
                text: MdIcons.glyph("cloud-upload-outline")
                font.family: MdIcons.family
                font.pixelSize: Metrics.dp(20)
                color: "white"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                visible: row_item.row.is_user_device === true
            }
        }
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Qt.rgba(1, 1, 1, 0.4)
    }
}

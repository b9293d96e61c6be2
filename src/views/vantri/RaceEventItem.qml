// The touchable body of an event row: organiser picture, title, date (with "- private" in red), venue
// name, the venue's track and a chevron, on a rounded background with a touch ripple.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquist

Rectangle {
    id: item
    property var row: ({})
    signal selected()

    radius: Metrics.dp(5)
    color: Qt.rgba(0.1, 0.1, 0.12, 1)
    clip: true

    Rectangle {
        id: ripple
        anchors.fill: parent
        radius: parent.radius
        color: "white"
        opacity: 0
    }
    NumberAnimation { id: fade; target: ripple; property: "opacity"; from: 0.5; to: 0; duration: 400 }
    MouseArea {
        anchors.fill: parent
        onPressed: fade.restart()
        onClicked: item.selected()
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: Metrics.dp(10)
        anchors.rightMargin: Metrics.dp(10)
        spacing: Metrics.dp(10)
        Image {
            objectName: "event_avatar"
            Layout.preferredWidth: Metrics.dp(70)
            Layout.preferredHeight: Metrics.dp(70)
            fillMode: Image.PreserveAspectCrop
            source: item.row.avatar_url || ""
            asynchronous: true
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Label {
                objectName: "event_title"
                Layout.fillWidth: true
                Layout.preferredHeight: Metrics.dp(30)
                text: item.row.title || ""
                font.bold: true
                font.pixelSize: Metrics.dp(17)
                elide: Text.ElideRight
                maximumLineCount: 1
                verticalAlignment: Text.AlignVCenter
            }
            Label {
                objectName: "event_date"
                Layout.fillWidth: true
                Layout.preferredHeight: Metrics.dp(20)
                textFormat: Text.RichText
                text: (item.row.start_time || "") + " " + (item.row.private ? "- <font color=\"#ff0000\">private</font>" : "")
                font.pixelSize: Metrics.dp(16)
            }
            Label {
                objectName: "event_venue"
                Layout.fillWidth: true
                text: item.row.venue_name || ""
                font.pixelSize: Metrics.dp(16)
                elide: Text.ElideRight
            }
        }
        RaceTrackView {
            objectName: "event_track"
            visible: item.row.track !== undefined && Object.keys(item.row.track).length > 0
            Layout.preferredWidth: visible ? Metrics.dp(60) : 0
            Layout.preferredHeight: Metrics.dp(60)
            simplified_view: true
            track_color: "#d4d4d4"
            track: item.row.track || ({})
        }
        Label {
            Layout.preferredWidth: Metrics.dp(20)
            Layout.preferredHeight: Metrics.dp(40)
            text: MdIcons.glyph("chevron-right")
            font.family: MdIcons.family
            font.pixelSize: Metrics.dp(30)
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
}

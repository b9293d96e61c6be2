// The detail of a preset (PresetDetail): for cloud presets the owner row with the "more" button of
// other users' presets, the preview, the stars with rating and count and the highlight, and the notes.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

Item {
    id: view
    property PresetDetail detail: null
    readonly property var row: detail ? detail.preset : ({})
    readonly property bool online: row.online === true
    readonly property bool other: row.owner === "other"
    signal rate_requested()
    signal report_requested(var button)

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Metrics.dp(10)
        spacing: Metrics.dp(15)
        RowLayout {
            visible: view.online
            Layout.fillWidth: true
            Layout.preferredHeight: Metrics.dp(40)
            Rectangle {
                Layout.preferredWidth: Metrics.dp(40)
                Layout.preferredHeight: Metrics.dp(40)
                radius: Metrics.dp(5)
                clip: true
                color: "transparent"
                Image {
                    anchors.fill: parent
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    source: view.detail ? view.detail.user_avatar_url : ""
                }
            }
            Label {
                objectName: "detail_username"
                Layout.fillWidth: true
                text: view.detail ? view.detail.username : "..."
                font.pixelSize: Metrics.dp(15)
                elide: Text.ElideRight
            }
            Button {
                id: more
                objectName: "detail_more"
                visible: view.other
                enabled: view.other
                flat: true
                Layout.preferredWidth: Metrics.dp(30)
                Layout.preferredHeight: Metrics.dp(40)
                padding: 0
                font.family: MdIcons.family
                font.pixelSize: Metrics.dp(20)
                Material.foreground: "#dedede"
                text: MdIcons.glyph("dots-vertical")
                onClicked: view.report_requested(more)
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: Metrics.dp(10)
            clip: true
            color: Qt.lighter(Material.background, 1.45)
            Image {
                anchors.fill: parent
                fillMode: Image.PreserveAspectFit
                asynchronous: true
                source: view.row.preview ? (String(view.row.preview).indexOf(":") > 1 ? view.row.preview : "file://" + view.row.preview) : ""
            }
        }
        RowLayout {
            Layout.fillWidth: true
            StarRatingWidget {
                objectName: "detail_stars"
                visible: view.online
                rating: view.row.rating || 0
                font_size: Metrics.dp(20)
                touch_behavior: view.other ? "process" : "ignore"
                onReleased: view.rate_requested()
            }
            Label {
                visible: view.online
                text: view.row.rating_text || ""
                font.pixelSize: Metrics.dp(12)
                color: "#b3b3b3"
            }
            Text {
                textFormat: Text.RichText
                color: Material.foreground
                font.pixelSize: Metrics.dp(15)
                text: view.row.highlight || ""
            }
            Item { Layout.fillWidth: true }
        }
        ScrollView {
            Layout.fillWidth: true
            Layout.preferredHeight: Metrics.dp(100)
            Label {
                width: parent ? parent.width : 0
                text: view.row.notes || ""
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignJustify
                font.pixelSize: Metrics.dp(14)
            }
        }
    }

    Rectangle {
        objectName: "detail_snackbar"
        visible: view.detail !== null && view.detail.failed
        anchors.left: parent.left
        anchors.bottom: parent.bottom
        width: parent.width
        height: Metrics.dp(50)
        color: "#323232"
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: Metrics.dp(10)
            Label { Layout.fillWidth: true; text: "Could not load - check your connection"; elide: Text.ElideRight }
            AccentButton { text: "RETRY"; onClicked: view.detail.load_owner() }
        }
    }
}

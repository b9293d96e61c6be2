// One preset row of the preset lists: the preview, the name, the highlight label, for cloud presets the
// stars with the rating and count, the notes, the "more" button of other users' presets and a chevron.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

Rectangle {
    id: item
    property var row: ({})
    readonly property bool online: row.online === true
    readonly property bool other: row.owner === "other"
    signal preset_selected()
    signal rate_requested()
    signal report_requested(var button)

    height: Metrics.dp(150)
    radius: Metrics.dp(10)
    color: area.pressed ? Qt.lighter(Material.background, 1.6) : Qt.lighter(Material.background, 1.3)

    MouseArea {
        id: area
        anchors.fill: parent
        onReleased: if (containsMouse || !hoverEnabled) item.preset_selected()
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: Metrics.dp(15)
        spacing: Metrics.dp(15)
        Rectangle {
            Layout.preferredWidth: Math.min(item.width * 0.3, Metrics.dp(150))
            Layout.preferredHeight: item.height - Metrics.dp(30)
            radius: Metrics.dp(10)
            clip: true
            color: Qt.lighter(Material.background, 1.15)
            Image {
                objectName: "preset_preview"
                anchors.fill: parent
                asynchronous: true
                fillMode: Image.PreserveAspectFit
                source: item.row.preview ? (String(item.row.preview).indexOf(":") > 1 ? item.row.preview : "file://" + item.row.preview) : ""
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: Metrics.dp(4)
            Label {
                objectName: "preset_name"
                Layout.fillWidth: true
                text: item.row.name || ""
                font.pixelSize: Metrics.dp(16)
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Rectangle {
                visible: (item.row.highlight || "") !== ""
                radius: Metrics.dp(3)
                color: "#A1A1A1"
                implicitWidth: highlight.implicitWidth + Metrics.dp(8)
                implicitHeight: highlight.implicitHeight + Metrics.dp(4)
                Text {
                    id: highlight
                    objectName: "preset_highlight"
                    anchors.centerIn: parent
                    textFormat: Text.RichText
                    color: "#151515"
                    font.pixelSize: Metrics.dp(14)
                    text: item.row.highlight || ""
                }
            }
            Row {
                visible: item.online
                spacing: Metrics.dp(4)
                StarRatingWidget {
                    objectName: "preset_stars"
                    rating: item.row.rating || 0
                    font_size: Metrics.dp(17)
                    touch_behavior: item.other ? "process" : "ignore"
                    onReleased: item.rate_requested()
                }
                Label {
                    anchors.verticalCenter: parent.verticalCenter
                    text: item.row.rating_text || ""
                    font.pixelSize: Metrics.dp(12)
                    color: Material.secondaryTextColor
                }
            }
            // The notes take the lines the card has left; where even those are too few, the whole text
            // shows in a tip while the pointer rests on it or a finger holds it.
            Label {
                id: notes
                objectName: "preset_notes"
                Layout.fillWidth: true
                Layout.fillHeight: true
                text: item.row.notes || ""
                font.pixelSize: Metrics.dp(13)
                wrapMode: Text.WordWrap
                elide: Text.ElideRight
                verticalAlignment: Text.AlignTop
                color: Material.secondaryTextColor
                HoverHandler { id: notes_hover; enabled: notes.truncated }
                TapHandler {
                    id: notes_hold
                    enabled: notes.truncated
                    acceptedButtons: Qt.NoButton
                    gesturePolicy: TapHandler.DragThreshold
                }
                ToolTip.visible: notes.truncated && (notes_hover.hovered || notes_hold.pressed)
                ToolTip.text: notes.text
                ToolTip.delay: 500
            }
        }
        Label {
            Layout.preferredWidth: Metrics.dp(35)
            Layout.preferredHeight: Metrics.dp(35)
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.family: MdIcons.family
            font.pixelSize: Metrics.dp(28)
            text: MdIcons.glyph("chevron-right")
        }
    }

    Button {
        id: more
        objectName: "preset_more"
        visible: item.other
        enabled: item.other
        flat: true
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: Metrics.dp(5)
        width: Metrics.dp(30)
        height: Metrics.dp(30)
        padding: 0
        font.family: MdIcons.family
        font.pixelSize: Metrics.dp(20)
        text: MdIcons.glyph("dots-vertical")
        onClicked: item.report_requested(more)
    }
}

import QtQuick
import QtQuick.Controls
import Velquist

// A row's content: behind the cells the hint "Press (+) to add a new gauge" (shown while the row holds
// no cell), and at the left the slide-in strip that adds a gauge, inserts a row below or deletes the row.
GaugePanelBase {
    id: panel
    // A touch inside the row shows the strip before the cells handle it.
    PointHandler {
        onActiveChanged: if (active) panel.touched()
    }
    Row {
        objectName: "user_note"
        z: -1
        anchors.centerIn: parent
        height: Metrics.dp(30)
        Label {
            width: Metrics.dp(80); height: parent.height
            horizontalAlignment: Text.AlignRight; verticalAlignment: Text.AlignVCenter
            font.pixelSize: Metrics.dp(30)
            color: panel.user_note_color
            text: "Press "
        }
        IconButton {
            objectName: "user_note_icon"
            width: Metrics.dp(40); height: parent.height
            text: "\uf055"
            color: panel.user_note_color
            onClicked: panel.hint_pressed()
        }
        Label {
            width: Metrics.dp(260); height: parent.height
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: Metrics.dp(30)
            color: panel.user_note_color
            text: " to add a new gauge"
        }
    }
    Item {
        objectName: "button_strip"
        z: 2
        width: panel.strip_width
        height: panel.height
        clip: true
        // The strip's ground, behind its buttons (a Column positions every child, so it stands beside it).
        Rectangle {
            x: buttons.x
            y: buttons.y
            width: buttons.width
            height: buttons.height
            color: ColorScheme.darkBackgroundTranslucent
            Image {
                anchors.fill: parent
                fillMode: Image.Tile
                source: panel.texture_source
                opacity: 0.6
            }
        }
        Column {
            id: buttons
            x: panel.strip_x
            anchors.verticalCenter: parent.verticalCenter
            width: panel.strip_width
            height: Metrics.dp(110)
            spacing: Metrics.dp(10)
            Repeater {
                model: [
                    { glyph: "\uf055", name: "add_gauge" },
                    { glyph: "\uf03c", name: "insert_panel" },
                    { glyph: "\uf00d", name: "delete_panel" }
                ]
                IconButton {
                    objectName: modelData.name
                    width: panel.strip_width
                    height: width * 0.95
                    text: modelData.glyph
                    onClicked: {
                        if (modelData.name === "add_gauge") panel.add_gauge_pressed()
                        else if (modelData.name === "insert_panel") panel.insert_panel_pressed()
                        else panel.delete_panel_pressed()
                    }
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

// One stored session: name, lap count, date and notes, and the buttons Select for Analysis, Edit,
// Export, Recalculate laps and Delete. Stacked in a narrow window, side by side otherwise.
Item {
    id: row
    required property var modelData
    readonly property var session_id: modelData.session_id
    property bool narrow: false
    signal select_for_analysis()
    signal edit()
    signal export_session()
    signal recalculate()
    signal delete_session()

    // An icon button with its tip under it (clear of the dialog's tabs above the first row). Pressed, the
    // tip goes until the pointer moves on: the dialog the button opens takes the pointer and gives it back
    // where it was when it closes, and the tip must not come back over the manager then.
    component RowButton: ToolButton {
        id: button
        property string glyph_name: ""
        property string tip: ""
        property bool tip_spent: false
        property point spent_at
        width: Metrics.dp(44)
        height: Metrics.dp(44)
        font.family: MdIcons.family
        font.pixelSize: Metrics.dp(24)
        Material.foreground: KitTheme.primary_color
        text: MdIcons.glyph(glyph_name)
        onPressed: {
            tip_spent = true
            spent_at = pointer.point.scenePosition
        }
        HoverHandler {
            id: pointer
            onPointChanged: {
                const p = point.scenePosition
                if (hovered && button.tip_spent && Math.abs(p.x - button.spent_at.x) + Math.abs(p.y - button.spent_at.y) > Metrics.dp(4))
                    button.tip_spent = false
            }
        }
        ToolTip {
            objectName: "row_button_tip"
            y: button.height + Metrics.dp(4)
            text: button.tip
            visible: button.hovered && button.tip !== "" && !button.tip_spent
        }
    }

    GridLayout {
        anchors.fill: parent
        anchors.bottomMargin: 1
        columns: row.narrow ? 1 : 2
        Column {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: Metrics.dp(4)
            Row {
                width: parent.width
                spacing: Metrics.dp(8)
                Label {
                    objectName: "session_name"
                    width: Math.min(implicitWidth, parent.width - laps.width - Metrics.dp(8))
                    text: row.modelData.name
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
                Label {
                    id: laps
                    text: row.modelData.laps
                    color: Material.secondaryTextColor
                }
            }
            Label {
                width: parent.width
                text: row.modelData.date
                color: Material.secondaryTextColor
                font.pixelSize: Metrics.dp(14)
            }
            Label {
                width: parent.width
                text: row.modelData.notes
                color: Material.secondaryTextColor
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
        Row {
            Layout.alignment: row.narrow ? Qt.AlignHCenter : (Qt.AlignRight | Qt.AlignVCenter)
            Layout.preferredHeight: Metrics.dp(48)
            RowButton { objectName: "select_session"; glyph_name: "plus-outline"; tip: "Select for Analysis"; onClicked: row.select_for_analysis() }
            RowButton { objectName: "edit_session"; glyph_name: "square-edit-outline"; tip: "Edit Session"; onClicked: row.edit() }
            RowButton { objectName: "export_session"; glyph_name: "file-export-outline"; tip: "Export Session"; onClicked: row.export_session() }
            RowButton { objectName: "recalculate_session"; glyph_name: "redo-variant"; tip: "Recalculate laps"; onClicked: row.recalculate() }
            RowButton { objectName: "delete_session"; glyph_name: "delete-forever-outline"; tip: "Delete Session"; onClicked: row.delete_session() }
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Qt.rgba(1, 1, 1, 0.15)
    }
}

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

    component RowButton: ToolButton {
        property string glyph_name: ""
        property string tip: ""
        width: Metrics.dp(44)
        height: Metrics.dp(44)
        font.family: MdIcons.family
        font.pixelSize: Metrics.dp(24)
        Material.foreground: KitTheme.primary_color
        text: MdIcons.glyph(glyph_name)
        ToolTip.visible: hovered && tip !== ""
        ToolTip.text: tip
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

// One rule of the rule list: its range, a preview of its actions, the enable switch, and the move and
// delete buttons. Stacked when the window is at most 600 units wide, side by side otherwise.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquist

Item {
    id: root
    // A row of AlertRuleListModel.rows.
    property var row: ({})
    readonly property bool stacked: (Window.width > 0 ? Window.width : width) <= Metrics.dp(600)
    signal on_select()
    signal on_move_up()
    signal on_move_down()
    signal on_delete()
    signal on_modified(bool enabled)

    implicitHeight: stacked ? Metrics.dp(150) : Metrics.dp(60)

    GridLayout {
        anchors.fill: parent
        anchors.margins: Metrics.dp(4)
        columns: root.stacked ? 1 : 3
        columnSpacing: Metrics.dp(10)
        rowSpacing: Metrics.dp(2)

        ClickFieldLabel {
            objectName: "range_text"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            text: root.row.range_text || ""
            onReleased: root.on_select()
        }
        Item {
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.preferredHeight: Metrics.dp(40)
            ColorAlertActionPreviewView {
                anchors.fill: parent
                visible: root.row.preview === "one"
                title: root.row.preview_title || ""
                color_rgba: root.row.preview === "one" ? root.row.preview_color : [0, 0, 0, 0]
            }
            Label {
                objectName: "preview_text"
                anchors.fill: parent
                visible: root.row.preview !== "one"
                verticalAlignment: Text.AlignVCenter
                text: root.row.preview_title || ""
                font.pixelSize: Metrics.sp(18)
            }
            MouseArea {
                anchors.fill: parent
                onClicked: root.on_select()
            }
        }
        RowLayout {
            spacing: 0
            BetterSwitch {
                objectName: "enabled_switch"
                checked: !!root.row.enabled
                onToggled: root.on_modified(checked)
            }
            TouchRippleIconButton {
                objectName: "move_down"
                Layout.preferredWidth: Metrics.dp(40)
                Layout.preferredHeight: Metrics.dp(40)
                icon: "arrow-down"
                enabled: !root.row.is_last
                onReleased: root.on_move_down()
            }
            TouchRippleIconButton {
                objectName: "move_up"
                Layout.preferredWidth: Metrics.dp(40)
                Layout.preferredHeight: Metrics.dp(40)
                icon: "arrow-up"
                enabled: !root.row.is_first
                onReleased: root.on_move_up()
            }
            TouchRippleIconButton {
                objectName: "delete_rule"
                Layout.preferredWidth: Metrics.dp(40)
                Layout.preferredHeight: Metrics.dp(40)
                icon: "delete"
                onReleased: root.on_delete()
            }
        }
    }
}

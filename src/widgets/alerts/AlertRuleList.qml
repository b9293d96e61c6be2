// The rule list screen ("rule_list") over an AlertRuleListModel.
import QtQuick
import QtQuick.Controls
import Velquist

Item {
    id: root
    property AlertRuleListModel model: null

    function ask_delete(id) {
        AlertView.confirm_popup("Delete", model.delete_question(id), function (ok) {
            if (ok)
                root.model.delete_rule(id)
        })
    }

    ScrollView {
        objectName: "rule_scroll"
        anchors.fill: parent
        contentWidth: availableWidth
        Column {
            width: parent.width
            Repeater {
                model: root.model ? root.model.rows : []
                AlertRuleSummaryView {
                    required property var modelData
                    objectName: "rule_row"
                    width: parent.width
                    row: modelData
                    onOn_select: root.model.select(modelData.id)
                    onOn_move_up: root.model.move_up(modelData.id)
                    onOn_move_down: root.model.move_down(modelData.id)
                    onOn_delete: root.ask_delete(modelData.id)
                    onOn_modified: (enabled) => root.model.set_enabled(modelData.id, enabled)
                }
            }
            AddItemView {
                objectName: "add_rule"
                width: parent.width
                height: implicitHeight
                visible: !!root.model && root.model.show_add
                title: root.model ? root.model.add_caption : ""
                onOn_select: root.model.add_rule()
            }
        }
    }
}

// The alert rule editor of one channel over an AlertRulesViewModel: the rule list, the rule screen and
// the action screen side by side, sliding left when going deeper and right when going back. Hosts (the
// Customize Channel dialog's "Alerts" tab, the preferences' channel dialog) show model.title.
import QtQuick
import Velquist

Item {
    id: root
    property AlertRulesViewModel model: null
    readonly property int _index: !model ? 0 : model.current === "action_editor" ? 2
                                              : model.current === "group_list" ? 1 : 0
    clip: true

    Item {
        id: strip
        width: root.width * 3
        height: root.height
        x: -root._index * root.width
        Behavior on x { NumberAnimation { duration: 250; easing.type: Easing.OutCubic } }

        AlertRuleList {
            objectName: "rule_list"
            x: 0
            width: root.width
            height: root.height
            model: root.model ? root.model.rule_list : null
        }
        AlertActionList {
            objectName: "group_list"
            x: root.width
            width: root.width
            height: root.height
            model: root.model ? root.model.rule_screen : null
        }
        AlertActionEditor {
            objectName: "action_editor"
            x: root.width * 2
            width: root.width
            height: root.height
            model: root.model ? root.model.action_screen : null
        }
    }
}

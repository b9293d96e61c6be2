// The dashboard preferences' "Alerts" tab over an AlertRulesListModel: every channel with rules, each
// edited on a copy in the "{name} Alert Rules" dialog (OK stores it, CANCEL drops it). The dialogs
// never exceed the window (AlertView's editor dialog fits them into it).
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquist

Item {
    id: root
    property AlertRulesListModel model: null
    // The open dialog, or null.
    property var dialog: null

    function select_channel() {
        const selector = selector_component.createObject(root, { channel_list: model.channel_names })
        let d = null
        d = AlertView.editor_popup("Select Channel", selector, function (ok) {
            const chosen = selector.selected_channel
            if (d)
                d.dismiss()
            root.dialog = null
            if (ok && chosen !== "")
                root.edit(chosen)
        }, { size: [Metrics.dp(300), Metrics.dp(150)] })
        dialog = d
        return d
    }

    function edit(name) {
        const editor = model.edit(name)
        if (!editor)
            return null
        const view = editor_component.createObject(root, { model: editor })
        let d = null
        d = AlertView.editor_popup(model.edit_title(name), view, function (ok) {
            if (ok)
                root.model.save_edit()
            else
                root.model.cancel_edit()
            if (d)
                d.dismiss()
            root.dialog = null
        }, { size: [Metrics.dp(600), Metrics.dp(500)] })
        dialog = d
        return d
    }

    function ask_delete(name) {
        return AlertView.confirm_popup("Delete", model.delete_question(name), function (ok) {
            if (ok)
                root.model.delete_channel(name)
        })
    }

    Component {
        id: selector_component
        NewAlertRuleChannelSelector {}
    }
    Component {
        id: editor_component
        AlertRulesView {}
    }

    ColumnLayout {
        anchors.fill: parent
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            ListView {
                objectName: "channel_rows"
                anchors.fill: parent
                clip: true
                model: root.model ? root.model.rows : []
                delegate: AlertRulesSummaryRecycleItem {
                    required property var modelData
                    objectName: "channel_row_" + modelData.name
                    width: ListView.view.width
                    name: modelData.name
                    info: modelData.info
                    onEdit: root.edit(modelData.name)
                    onRemove: root.ask_delete(modelData.name)
                }
            }
            BaseLabel {
                objectName: "info_msg"
                anchors.centerIn: parent
                visible: text !== ""
                text: root.model ? root.model.info_msg : ""
            }
        }
        TouchRippleIconButton {
            objectName: "add_channel"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Metrics.dp(56)
            Layout.preferredHeight: Metrics.dp(56)
            glyph_size: Metrics.dp(44)
            icon: "plus-circle"
            onReleased: root.select_channel()
        }
    }
}

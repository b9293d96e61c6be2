import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquist

// The digital gauge's "Text Values" tab: one row per rule (value, arrow, text, delete) over the bar that
// adds a rule.
DigitalGaugeTextValuesBase {
    id: view

    component RuleField: TextField {
        Layout.preferredHeight: Metrics.dp(32)
        font.pixelSize: Metrics.dp(16)
        // The style's paddings leave a 32 dp field room for a third of a line: the text would scroll out of
        // its own view, cut in half. These leave it a whole line, the underline at the field's foot.
        topPadding: Metrics.dp(2)
        bottomPadding: Metrics.dp(8)
        selectByMouse: true
        activeFocusOnTab: true
        Keys.onTabPressed: (event) => { nextItemInFocusChain().forceActiveFocus(); event.accepted = true }
    }
    // The value a rule matches: a decimal number of at most 10 characters (a comma typed or pasted is its
    // point). What it refuses is said under it.
    component ValueRuleField: RuleField {
        id: value_field
        Layout.preferredWidth: Metrics.dp(55)
        inputMethodHints: Qt.ImhFormattedNumbersOnly
        TextInsertionFilter { id: value_filter; target: value_field; kind: TextInsertionFilter.Float; max_length: 10 }
        FieldRefusal { field: value_field; filter: value_filter }
    }
    // The text a rule shows: at most 30 characters.
    component TextRuleField: RuleField {
        id: text_field
        FieldLimit { field: text_field; max_length: 30 }
    }

    ListView {
        id: list
        objectName: "rule_list"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: bar.top
        clip: true
        model: view.rows
        ScrollBar.vertical: ScrollBar {}
        delegate: Item {
            id: ruleRow
            required property var modelData
            required property int index
            width: list.width
            height: Metrics.dp(50)
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: Metrics.dp(20)
                anchors.rightMargin: Metrics.dp(20)
                anchors.topMargin: Metrics.dp(15) / 2
                anchors.bottomMargin: Metrics.dp(15) / 2
                spacing: Metrics.dp(10)
                ValueRuleField {
                    objectName: "rule_key_" + ruleRow.index
                    text: ruleRow.modelData.key
                    onTextEdited: if (activeFocus) view.edit_key(ruleRow.index, text)
                }
                Label { font.family: MdIcons.family; text: MdIcons.glyph("arrow-right-thin") }
                TextRuleField {
                    objectName: "rule_text_" + ruleRow.index
                    Layout.fillWidth: true
                    text: ruleRow.modelData.value
                    onTextEdited: if (activeFocus) view.edit_text(ruleRow.index, text)
                }
                TouchRippleIconButton {
                    objectName: "rule_delete_" + ruleRow.index
                    icon: "trash-can-outline"
                    Layout.preferredWidth: Metrics.dp(40)
                    Layout.preferredHeight: Metrics.dp(40)
                    onReleased: view.remove_rule(ruleRow.index)
                }
            }
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: "grey" }
        }
    }

    Rectangle {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: Metrics.dp(50)
        color: ColorScheme.darkBackground
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: Metrics.dp(20)
            anchors.rightMargin: Metrics.dp(20)
            spacing: Metrics.dp(10)
            Label { text: "=" }
            ValueRuleField { id: newKey; objectName: "new_key"; placeholderText: "Value" }
            Label { font.family: MdIcons.family; text: MdIcons.glyph("arrow-right-thin") }
            TextRuleField { id: newText; objectName: "new_text"; placeholderText: "Text"; Layout.fillWidth: true }
            TouchRippleIconButton {
                objectName: "add_rule"
                icon: "plus-circle"
                Layout.preferredWidth: Metrics.dp(40)
                Layout.preferredHeight: Metrics.dp(40)
                onReleased: {
                    if (view.add_rule(newKey.text, newText.text)) {
                        newKey.text = ""
                        newText.text = ""
                    }
                }
            }
        }
    }
}

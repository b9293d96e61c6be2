// The rule screen ("group_list") over an AlertActionListModel: the range, the two delays and the
// rule's actions. Below 460 units the range controls stack and a hidden threshold folds away; below
// 550 the label sits above them; a window at most 450 wide stacks the delay rows.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquist

Item {
    id: root
    property AlertActionListModel model: null
    readonly property bool narrow: width < Metrics.dp(460)
    readonly property bool label_above: width < Metrics.dp(550)
    readonly property bool small_window: (Window.width > 0 ? Window.width : width) <= Metrics.dp(450)
    // The open "Select Action" dialog, or null.
    property var action_dialog: null

    function fill_fields() {
        if (!model)
            return
        low_field.value = model.low_value
        high_field.value = model.high_value
        activate_field.value = model.activate_sec
        deactivate_field.value = model.deactivate_sec
        range_choice.currentIndex = model.range_index
    }

    function add_action() {
        if (!model.begin_add_action())
            return null
        const picker = picker_component.createObject(root)
        let dialog = null
        dialog = AlertView.editor_popup("Select Action", picker, function (ok) {
            if (ok && picker.chosen >= 0)
                root.model.add_offered(picker.chosen)
            if (dialog)
                dialog.dismiss()
            root.action_dialog = null
        }, { size: [Metrics.dp(500), Metrics.dp(350)], ok_label: "SAVE" })
        action_dialog = dialog
        return dialog
    }

    function ask_delete(id) {
        AlertView.confirm_popup("Delete", model.delete_action_question(id), function (ok) {
            if (ok)
                root.model.delete_action(id)
        })
    }

    Connections {
        target: root.model
        function onFields_changed() { root.fill_fields() }
    }
    onModelChanged: fill_fields()

    Component {
        id: picker_component
        ListView {
            id: offers
            objectName: "action_offers"
            property int chosen: -1
            clip: true
            model: root.model ? root.model.offered : []
            delegate: ItemDelegate {
                required property var modelData
                required property int index
                objectName: "offer_" + index
                width: offers.width
                height: Metrics.dp(80)
                onClicked: offers.chosen = index
                contentItem: RowLayout {
                    RadioButton {
                        checked: offers.chosen === index
                        onClicked: offers.chosen = index
                    }
                    Label {
                        Layout.fillWidth: true
                        text: modelData.title
                        font.pixelSize: Metrics.sp(18)
                        elide: Text.ElideRight
                    }
                    Image {
                        Layout.preferredWidth: Metrics.dp(100)
                        Layout.preferredHeight: Metrics.dp(70)
                        fillMode: Image.PreserveAspectFit
                        source: modelData.preview
                    }
                }
            }
        }
    }

    component ThresholdHolder: Item {
        id: holder
        property bool shown: true
        property alias field: inner.children
        state: shown ? "show" : "hide"
        clip: true
        Layout.preferredWidth: Metrics.dp(180)
        Layout.preferredHeight: root.narrow ? (shown ? Metrics.dp(50) : 0) : Metrics.dp(50)
        Behavior on Layout.preferredHeight { NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }
        Item {
            id: inner
            width: parent.width
            height: Metrics.dp(50)
            y: holder.shown ? 0 : holder.height + Metrics.dp(50)
            opacity: holder.shown ? 1 : 0
            Behavior on y { NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }
        }
        states: [State { name: "show" }, State { name: "hide" }]
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth
        ColumnLayout {
            width: parent.width
            spacing: Metrics.dp(6)

            TouchRippleIconButton {
                objectName: "rule_back"
                Layout.preferredWidth: Metrics.dp(48)
                Layout.preferredHeight: Metrics.dp(48)
                icon: "arrow-left"
                onReleased: root.model.close()
            }

            GridLayout {
                Layout.fillWidth: true
                columns: root.label_above ? 1 : 2
                BaseLabel { text: "Active range:" }
                GridLayout {
                    columns: root.narrow ? 1 : 3
                    ThresholdHolder {
                        objectName: "low_holder"
                        shown: !!root.model && root.model.low_shown
                        field: SpinValueField {
                            id: low_field
                            objectName: "low_field"
                            width: Metrics.dp(180)
                            input_filter: "float"
                            precision: root.model ? root.model.precision : 0
                            step_value: root.model ? root.model.step : 1
                            min_value: root.model ? root.model.field_min : -Infinity
                            max_value: root.model ? root.model.field_max : Infinity
                            onValueChanged: if (root.model) root.model.set_low(value)
                        }
                    }
                    BetterSpinner {
                        id: range_choice
                        objectName: "range_choice"
                        Layout.preferredWidth: Metrics.dp(120)
                        Layout.preferredHeight: Metrics.dp(44)
                        model: root.model ? root.model.range_choices : []
                        onActivated: (index) => root.model.choose_range_type(index)
                    }
                    ThresholdHolder {
                        objectName: "high_holder"
                        shown: !!root.model && root.model.high_shown
                        field: SpinValueField {
                            id: high_field
                            objectName: "high_field"
                            width: Metrics.dp(180)
                            input_filter: "float"
                            precision: root.model ? root.model.precision : 0
                            step_value: root.model ? root.model.step : 1
                            min_value: root.model ? root.model.field_min : -Infinity
                            max_value: root.model ? root.model.field_max : Infinity
                            onValueChanged: if (root.model) root.model.set_high(value)
                        }
                    }
                }
            }

            GridLayout {
                Layout.fillWidth: true
                columns: root.small_window ? 1 : 2
                RowLayout {
                    BaseLabel { text: "Active after" + (root.small_window ? " (sec.)" : "") + ":" }
                    SpinValueField {
                        id: activate_field
                        objectName: "activate_field"
                        onValueChanged: if (root.model) root.model.set_activate(Math.trunc(value))
                    }
                    BaseLabel { visible: !root.small_window; text: "sec." }
                }
                RowLayout {
                    BaseLabel { text: "Deactive after" + (root.small_window ? " (sec.)" : "") + ":" }
                    SpinValueField {
                        id: deactivate_field
                        objectName: "deactivate_field"
                        onValueChanged: if (root.model) root.model.set_deactivate(Math.trunc(value))
                    }
                    BaseLabel { visible: !root.small_window; text: "sec." }
                }
            }

            BaseLabel {
                text: "Alerts"
                font.pixelSize: Metrics.sp(20)
            }
            Repeater {
                model: root.model ? root.model.actions : []
                AlertActionSummaryView {
                    required property var modelData
                    objectName: "action_row"
                    Layout.fillWidth: true
                    Layout.preferredHeight: Metrics.dp(40)
                    row: modelData
                    onOn_edit: root.model.edit_action(modelData.id)
                    onOn_delete: root.ask_delete(modelData.id)
                }
            }
            AddItemView {
                objectName: "add_action"
                Layout.fillWidth: true
                Layout.preferredHeight: implicitHeight
                visible: !!root.model && root.model.show_add
                title: root.model ? root.model.add_caption : ""
                onOn_select: root.add_action()
            }
        }
    }
}

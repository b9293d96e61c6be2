import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

// The "Customize Channel" dialog: the "Gauge Overrides" and "Alerts" tabs over the holder's models.
ResponsiveDialog {
    id: dialog
    property CustomizeChannelDialog holder
    title: "Customize Channel"
    size_hint: null
    modal: true
    buttons: [["CANCEL", function () { dialog.holder.dismiss() }], ["SAVE", function () { dialog.holder.do_save_callback() }]]
    onClosed: if (holder && holder.is_open) holder.dismiss()

    // SAVE waits while a number field holds only the start of what was typed ("2" of "2,5"), saying so first
    // in the row of buttons.
    property HeldRefusals held: HeldRefusals { root: dialog.content }
    Component.onCompleted: {
        const items = dialog.buttons
        items[items.length - 1].enabled = Qt.binding(function () { return dialog.held.held === "" })
        heldNote.createObject(dialog.buttons_container)
        for (const button of items) {
            button.parent = null
            button.parent = dialog.buttons_container
        }
    }
    Component {
        id: heldNote
        Label {
            objectName: "held_note"
            // The form's message line: no field's refusal covers it.
            readonly property bool keep_clear: true
            visible: text !== ""
            text: dialog.held.held
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: ColorScheme.alert
            Layout.maximumWidth: Metrics.dp(280)
            Layout.alignment: Qt.AlignVCenter
        }
    }

    content: ColumnLayout {
        spacing: 0
        TabBar {
            id: bar
            objectName: "channel_tab_bar"
            Layout.fillWidth: true
            Layout.preferredHeight: Metrics.dp(40)
            onCurrentIndexChanged: if (dialog.holder) dialog.holder.current_tab = currentIndex
            Connections {
                target: dialog.holder
                function onCurrent_tabChanged() { bar.currentIndex = dialog.holder.current_tab }
            }
            TabButton { text: "Gauge Overrides"; font.weight: Font.Light }
            TabButton { text: dialog.holder ? dialog.holder.alerts_tab.title : "Alerts"; font.weight: Font.Light }
        }
        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: bar.currentIndex
            ChannelOverrideEditorView { editor: dialog.holder ? dialog.holder.override_tab : null }
            AlertRulesView { model: dialog.holder ? dialog.holder.alerts_tab : null }
        }
    }
}

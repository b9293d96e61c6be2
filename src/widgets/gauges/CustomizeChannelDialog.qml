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

// The "OBDII" tab (OBD2ChannelsView): the switch, the PID channel list with delete, the notice over an
// empty list, the warning when more channels are listed than the logger takes, and the add button.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

ColumnLayout {
    id: tab
    property OBD2ChannelsView model: null
    // The table and the messages keep off the tab's edges, as the rows above them do.
    readonly property real margin: Metrics.dp(10)
    spacing: 0
    onVisibleChanged: if (visible && model) model.on_shown()

    SettingsView {
        Layout.fillWidth: true
        label_text: "OBDII channels"
        help_text: "Enables mapping of OBDII data"
        SettingsSwitch {
            objectName: "obd2_enabled"
            checked: tab.model ? tab.model.enabled : false
            onToggled: tab.model.set_enabled(checked)
        }
    }
    Label {
        objectName: "obd2_catalogue_error"
        Layout.fillWidth: true
        Layout.leftMargin: tab.margin
        Layout.rightMargin: tab.margin
        visible: tab.model !== null && tab.model.catalogue_error !== ""
        color: "#FF5252"
        wrapMode: Text.WordWrap
        text: tab.model ? tab.model.catalogue_error : ""
    }
    Label {
        objectName: "obd2_limit_warning"
        Layout.fillWidth: true
        Layout.leftMargin: tab.margin
        Layout.rightMargin: tab.margin
        visible: tab.model !== null && tab.model.limit_warning !== ""
        color: "#FFB300"
        wrapMode: Text.WordWrap
        text: tab.model ? tab.model.limit_warning : ""
    }
    RowLayout {
        Layout.alignment: Qt.AlignRight
        Layout.preferredWidth: Metrics.dp(160)
        Layout.preferredHeight: Metrics.dp(60)
        Item { Layout.fillWidth: true }
        PresetsButtonView {
            objectName: "obd2_presets"
            Layout.preferredWidth: Metrics.dp(120)
            model: tab.model ? tab.model.presets : null
        }
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: tab.margin
        Layout.rightMargin: tab.margin
        spacing: 0
        Label { Layout.preferredWidth: (tab.width - 2 * tab.margin) / 2; text: "Channel"; font.bold: true }
        Label { Layout.preferredWidth: (tab.width - 2 * tab.margin) / 2; text: "Rate"; font.bold: true }
    }
    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.leftMargin: tab.margin
        Layout.rightMargin: tab.margin
        ListView {
            id: list
            objectName: "obd2_channels"
            // The list's look is the preview of a saved preset.
            Component.onCompleted: if (tab.model) tab.model.presets.source_widget = list
            anchors.fill: parent
            clip: true
            model: tab.model ? tab.model.rows : []
            delegate: Item {
                id: row
                required property var modelData
                required property int index
                width: list.width
                // A list too low for three whole rows (a small window) takes compact rows, so more than
                // one shows whole above the add button.
                height: list.height < 3 * Metrics.dp(70) ? Metrics.dp(50) : Metrics.dp(70)
                opacity: row.modelData.beyond_limit ? 0.5 : 1.0
                // The row's name and rate and its edit and delete buttons share one line, in the middle of
                // the row; the rate leaves the buttons their room.
                Row {
                    id: buttons
                    anchors.verticalCenter: cells.verticalCenter
                    anchors.right: parent.right
                    TouchRippleIconButton {
                        objectName: "edit_" + row.index
                        width: Metrics.dp(32); height: Metrics.dp(32)
                        icon: "square-edit-outline"
                        color: Material.primary
                        onReleased: tab.open_mapping(row.index)
                    }
                    TouchRippleIconButton {
                        objectName: "delete_" + row.index
                        width: Metrics.dp(32); height: Metrics.dp(32)
                        icon: "trash-can-outline"
                        color: Material.primary
                        onReleased: tab.model.delete_channel(row.index)
                    }
                }
                Row {
                    id: cells
                    anchors.verticalCenter: parent.verticalCenter
                    Label { width: list.width / 2; elide: Text.ElideRight; text: row.modelData.name }
                    Label {
                        width: Math.max(0, list.width / 2 - buttons.width)
                        elide: Text.ElideRight
                        text: row.modelData.rate
                    }
                }
            }
        }
        Label {
            anchors.centerIn: parent
            visible: tab.model !== null && tab.model.show_notice
            text: "Press (+) to add an OBDII channel"
        }
    }
    TouchRippleIconButton {
        objectName: "add_obd2_channel"
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredHeight: Metrics.sp(40)
        Layout.preferredWidth: Metrics.sp(40)
        icon: "plus-circle"
        glyph_size: Metrics.sp(30)
        enabled: tab.model !== null && tab.model.add_enabled
        onReleased: tab.open_mapping(-1)
    }

    // The add (index -1) and edit dialogs over a draft the tab keeps only on OK. OK waits while the PID
    // field holds no PID its mode takes (saying the range beside it), or a number field of the CAN tabs no
    // number (saying what it takes), whichever tab is shown.
    function open_mapping(index) {
        const view = index < 0 ? tab.model.open_add_dialog() : tab.model.open_edit_dialog(index)
        if (!view)
            return
        const content = mappingEditor.createObject(null, { obd2: view })
        const dialog = AlertView.editor_popup(index < 0 ? "Add OBDII channel" : "Edit OBDII channel", content,
                                              function (ok) {
            dialog.dismiss()
            tab.model.finish_dialog(ok)
        }, { size: [Metrics.dp(500), Metrics.dp(320)],
             ok_enabled: function () { return view !== null && view.field_error === "" },
             note: function () { return view ? view.field_error : "" }, note_name: "obd2_mapping_note" })
    }
    Component { id: mappingEditor; OBD2MappingEditor {} }
}

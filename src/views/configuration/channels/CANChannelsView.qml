// The "CAN Mapping" tab (CANChannelsView): the switch, Import, the column titles and one row per
// mapping with its edit and delete buttons; the notice over an empty list and the add button below; the
// dialog choosing the signals of an imported DBC file.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

ColumnLayout {
    id: tab
    property CANChannelsView model: null
    readonly property var widths: [0.18, 0.10, 0.14, 0.15, 0.30]
    // The table keeps off the tab's edges, as the rows above it do.
    readonly property real margin: Metrics.dp(10)
    spacing: 0

    SettingsView {
        Layout.fillWidth: true
        label_text: "CAN channels"
        help_text: "Enables mapping of CAN bus data"
        SettingsSwitch {
            objectName: "can_channels_enabled"
            checked: tab.model ? tab.model.enabled : false
            onToggled: tab.model.set_enabled(checked)
        }
    }
    RowLayout {
        Layout.alignment: Qt.AlignRight
        Layout.preferredWidth: Metrics.dp(230)
        Layout.preferredHeight: Metrics.dp(60)
        spacing: Metrics.dp(10)
        Button {
            objectName: "import_dbc"
            Layout.fillWidth: true
            contentItem: Row {
                spacing: Metrics.dp(5)
                Label { font.family: MdIcons.family; text: MdIcons.glyph("application-import"); anchors.verticalCenter: parent.verticalCenter }
                Label { text: "Import"; anchors.verticalCenter: parent.verticalCenter }
            }
            onClicked: tab.model.import_dbc()
        }
        PresetsButtonView {
            objectName: "can_presets"
            Layout.preferredWidth: Metrics.dp(120)
            model: tab.model ? tab.model.presets : null
        }
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: tab.margin
        Layout.rightMargin: tab.margin
        spacing: 0
        Repeater {
            model: ["Channel", "Rate", "CAN ID", "Offset (Len)", "Formula"]
            Label {
                required property string modelData
                required property int index
                Layout.preferredWidth: (tab.width - 2 * tab.margin) * tab.widths[index]
                font.bold: true
                text: modelData
            }
        }
    }
    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.leftMargin: tab.margin
        Layout.rightMargin: tab.margin
        ListView {
            id: list
            objectName: "can_mappings"
            // The list's look is the preview of a saved preset.
            Component.onCompleted: if (tab.model) tab.model.presets.source_widget = list
            anchors.fill: parent
            clip: true
            spacing: Metrics.dp(1)
            model: tab.model ? tab.model.rows : []
            delegate: Item {
                id: row
                required property var modelData
                required property int index
                width: list.width
                height: Metrics.dp(70)
                // The row's cells and its edit and delete buttons share one line, in the middle of the row.
                Row {
                    anchors.verticalCenter: cells.verticalCenter
                    anchors.right: parent.right
                    TouchRippleIconButton {
                        icon: "square-edit-outline"
                        color: Material.primary
                        glyph_size: Metrics.dp(24)
                        width: Metrics.dp(32); height: Metrics.dp(32)
                        objectName: "edit_" + row.index
                        onReleased: tab.open_mapping(row.index)
                    }
                    TouchRippleIconButton {
                        objectName: "delete_" + row.index
                        icon: "trash-can-outline"
                        color: Material.primary
                        glyph_size: Metrics.dp(24)
                        width: Metrics.dp(32); height: Metrics.dp(32)
                        onReleased: tab.model.delete_channel(row.index)
                    }
                }
                Row {
                    id: cells
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.verticalCenterOffset: -separator.height / 2
                    Repeater {
                        model: [row.modelData.name, row.modelData.rate, row.modelData.can_id,
                                row.modelData.offset_len, row.modelData.formula]
                        Label {
                            required property string modelData
                            required property int index
                            width: list.width * tab.widths[index]
                            elide: Text.ElideRight
                            text: modelData
                        }
                    }
                }
                HLineSeparator { id: separator; anchors.bottom: parent.bottom; width: parent.width }
            }
        }
        Label {
            objectName: "can_notice"
            anchors.centerIn: parent
            visible: tab.model !== null && tab.model.show_notice
            text: "Press (+) to map a CAN channel"
        }
    }
    TouchRippleIconButton {
        objectName: "add_can_channel"
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredHeight: Metrics.sp(56)
        Layout.preferredWidth: Metrics.sp(56)
        icon: "plus-circle"
        glyph_size: Metrics.sp(48)
        enabled: tab.model !== null && tab.model.add_enabled
        onReleased: tab.open_mapping(-1)
    }

    // The add (index -1) and edit dialogs over a draft the tab keeps only on OK. OK waits while a number
    // field holds no number, saying beside it what the field takes, whichever tab is shown.
    function open_mapping(index) {
        const view = index < 0 ? tab.model.open_add_dialog() : tab.model.open_edit_dialog(index)
        if (!view)
            return
        const content = mappingEditor.createObject(null, { model: view })
        const dialog = AlertView.editor_popup(index < 0 ? "Add CAN Channel Mapping" : "Edit CAN Channel Mapping",
                                              content, function (ok) {
            dialog.dismiss()
            tab.model.finish_dialog(ok)
        }, { size: [Metrics.dp(500), Metrics.dp(320)],
             ok_enabled: function () { return view !== null && view.field_error === "" },
             note: function () { return view ? view.field_error : "" }, note_name: "can_mapping_note" })
    }
    Component { id: mappingEditor; CANMappingEditor {} }

    // The signals of an imported DBC file to choose from; IMPORT maps the chosen ones, and waits, saying why
    // beside it, while more are chosen than the logger has slots free.
    Connections {
        target: tab.model
        function onChoose_dbc_signals(chooser) {
            const content = signalChooser.createObject(null, { model: chooser })
            const dialog = AlertView.editor_popup("Import DBC", content, function (ok) {
                dialog.dismiss()
                tab.model.finish_dbc_import(ok)
            }, { size: [Metrics.dp(600), Metrics.dp(440)], ok_label: "IMPORT",
                 ok_enabled: function () { return !chooser.over_slots },
                 note: function () { return chooser.limit_text }, note_name: "dbc_import_limit", note_width: 330 })
        }
    }
    Component { id: signalChooser; DbcSignalChooserView {} }
}

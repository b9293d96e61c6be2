// The "TPMS" tab (TpmsModel): pressure and temperature with their units, the registered tyre sensors
// (corner and note each) and the register dialog.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquist

ColumnLayout {
    id: tab
    objectName: "tpms_tab"
    property TpmsModel model: null
    spacing: 0

    component UnitRow: RowLayout {
        id: unitRow
        property alias label: settings.label_text
        property alias help: settings.help_text
        property bool active: false
        property MappedSpinnerModel units: null
        signal toggled(bool value)
        signal picked(string text)
        Layout.fillWidth: true
        Layout.preferredHeight: Metrics.dp(60)
        SettingsView {
            id: settings
            Layout.fillWidth: true
            BetterSwitch {
                checked: unitRow.active
                onToggled: unitRow.toggled(checked)
            }
        }
        Item {
            Layout.preferredWidth: Metrics.dp(120)
            Layout.fillHeight: true
            BoundMappedSpinner {
                anchors.centerIn: parent
                width: Metrics.dp(85)
                height: Metrics.dp(30)
                enabled: unitRow.active
                mapping: unitRow.units
                onPicked: function (text) { unitRow.picked(text) }
            }
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        Layout.preferredHeight: Metrics.dp(180)
        Layout.topMargin: Metrics.dp(5)
        Layout.bottomMargin: Metrics.dp(5)
        spacing: Metrics.dp(15)
        UnitRow {
            objectName: "pressure_row"
            label: "Pressure"
            help: "Enable pressure"
            active: tab.model ? tab.model.pressure_enabled : false
            units: tab.model ? tab.model.pressure_units : null
            onToggled: function (value) { tab.model.pressure_enabled = value }
            onPicked: function (text) { tab.model.pick_pressure_units(text) }
        }
        UnitRow {
            objectName: "temperature_row"
            label: "Temperature"
            help: "Enable internal temperature"
            active: tab.model ? tab.model.temperature_enabled : false
            units: tab.model ? tab.model.temperature_units : null
            onToggled: function (value) { tab.model.temperature_enabled = value }
            onPicked: function (text) { tab.model.pick_temperature_units(text) }
        }
    }
    Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: "#40ffffff" }
    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true
        ListView {
            id: list
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: Metrics.dp(10)
            anchors.rightMargin: Metrics.dp(10)
            anchors.top: parent.top
            anchors.bottom: addButton.top
            clip: true
            model: tab.model ? tab.model.sensors : []
            delegate: Item {
                id: row
                required property var modelData
                // The row's own state: a corner or tag shown from the data is no change.
                property int corner_id: modelData.corner_id
                property string tag_text: modelData.tag_text
                readonly property bool _show_icon_inline: width > Metrics.dp(450)
                width: list.width
                height: _show_icon_inline ? Metrics.dp(70) : Metrics.dp(110)
                GridLayout {
                    anchors.fill: parent
                    anchors.bottomMargin: 1
                    columns: row._show_icon_inline ? 5 : 4
                    Label {
                        Layout.preferredWidth: Metrics.dp(150)
                        text: row.modelData.bt_id
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        textFormat: Text.PlainText
                    }
                    Item {
                        Layout.preferredWidth: Metrics.dp(130)
                        Layout.preferredHeight: Metrics.dp(36)
                        ValueField {
                            objectName: "tag"
                            anchors.fill: parent
                            anchors.leftMargin: Metrics.dp(6)
                            anchors.rightMargin: Metrics.dp(6)
                            placeholderText: "Your tag/note"
                            max_length: 10
                            text: row.modelData.tag_text
                            onFocus_gained: tab.model.tag_focused()
                            onTextChanged: {
                                // The field refuses what would take it past 10 characters; the tab keeps the tag.
                                if (text !== row.tag_text) {
                                    row.tag_text = text
                                    tab.model.on_tag_changed_from_item(row.modelData.index, text)
                                }
                            }
                        }
                    }
                    Item { Layout.fillWidth: true }
                    FitComboBox {
                        objectName: "corner"
                        Layout.preferredWidth: Metrics.dp(120)
                        Layout.preferredHeight: Metrics.dp(36)
                        model: tab.model ? tab.model.corner_text_options : []
                        currentIndex: Math.max(0, Math.min(3, row.modelData.corner_id))
                        onActivated: function (index) {
                            row.corner_id = tab.model.on_corner_text_from_item(row.modelData.index, row.corner_id,
                                                                               textAt(index))
                        }
                    }
                    AbstractButton {
                        Layout.columnSpan: row._show_icon_inline ? 1 : 4
                        Layout.alignment: Qt.AlignRight
                        Layout.preferredWidth: Metrics.dp(50)
                        Layout.preferredHeight: Metrics.dp(50)
                        background: null
                        contentItem: Text {
                            text: MdIcons.glyph("trash-can-outline")
                            font.family: MdIcons.family
                            font.pixelSize: Metrics.sp(30)
                            color: KitTheme.primary_color
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                        onClicked: tab.model.delete_sensor_device(row.modelData.index)
                    }
                }
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: "#40ffffff" }
            }
        }
        Label {
            anchors.centerIn: parent
            font.pixelSize: Metrics.sp(30)
            visible: list.count === 0
            text: "No sensors registered"
        }
        RoundButton {
            id: addButton
            objectName: "register_sensor"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            text: "Register Sensor"
            contentItem: Row {
                spacing: Metrics.dp(8)
                Text {
                    text: MdIcons.glyph("plus")
                    font.family: MdIcons.family
                    font.pixelSize: Metrics.sp(20)
                    color: KitTheme.text_color
                    anchors.verticalCenter: parent.verticalCenter
                }
                Label { text: addButton.text; anchors.verticalCenter: parent.verticalCenter }
            }
            onClicked: tab.model.register_sensor()
        }
    }

    Dialog {
        objectName: "register_dialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: parent ? parent.width * 0.8 : 0
        height: parent ? parent.height * 0.8 : 0
        modal: true
        title: "Scan and register TPMS sensor"
        closePolicy: Popup.NoAutoClose
        visible: tab.model !== null && tab.model.scanner !== null
        BluetoothDeviceScannerView {
            anchors.fill: parent
            model: tab.model ? tab.model.scanner : null
        }
        footer: DialogButtonBox {
            Button { text: "CLOSE"; onClicked: tab.model.close_dialog() }
        }
    }
}

// The "Driver ID" tab (DriverIdModel): the two switches, the registered devices and the register dialog.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquist

ColumnLayout {
    id: tab
    objectName: "driverid_tab"
    property DriverIdModel model: null
    spacing: 0

    ColumnLayout {
        Layout.fillWidth: true
        Layout.preferredHeight: Metrics.dp(180)
        Layout.topMargin: Metrics.dp(5)
        Layout.bottomMargin: Metrics.dp(5)
        spacing: Metrics.dp(15)
        SettingsView {
            Layout.fillWidth: true
            label_text: "Driver Id"
            help_text: "Enables Driver Id detection using a compatible Bluetooth device"
            BetterSwitch {
                objectName: "driverid_switch"
                checked: tab.model ? tab.model.driverid_enabled : false
                onToggled: tab.model.driverid_enabled = checked
            }
        }
        SettingsView {
            Layout.fillWidth: true
            label_text: "Heart Rate"
            help_text: "Enable if the Bluetooth device used to identify the driver is also a compatible heart rate monitor"
            BetterSwitch {
                objectName: "heartrate_switch"
                checked: tab.model ? tab.model.heartrate_enabled : false
                onToggled: tab.model.heartrate_enabled = checked
            }
        }
    }
    Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: "#40ffffff" }
    Item {
        Layout.fillWidth: true
        Layout.fillHeight: true
        ListView {
            id: list
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width * 0.95
            anchors.top: parent.top
            anchors.bottom: addButton.top
            clip: true
            model: tab.model ? tab.model.devices : []
            delegate: Item {
                required property var modelData
                width: list.width
                height: Metrics.dp(70)
                RowLayout {
                    anchors.fill: parent
                    spacing: 0
                    Label { Layout.preferredWidth: parent.width * 0.2; text: modelData.index }
                    Label { Layout.preferredWidth: parent.width * 0.3; text: modelData.name; elide: Text.ElideRight; textFormat: Text.PlainText }
                    Label { Layout.fillWidth: true; text: modelData.bt_id; elide: Text.ElideRight; textFormat: Text.PlainText }
                    AbstractButton {
                        Layout.preferredWidth: Metrics.dp(50)
                        Layout.fillHeight: true
                        background: null
                        contentItem: Text {
                            text: MdIcons.glyph("trash-can-outline")
                            font.family: MdIcons.family
                            font.pixelSize: Metrics.sp(30)
                            color: KitTheme.primary_color
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                        }
                        onClicked: tab.model.delete_driver_device(modelData.index - 1)
                    }
                }
                Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: "#40ffffff" }
            }
        }
        Label {
            anchors.centerIn: parent
            font.pixelSize: Metrics.sp(30)
            visible: list.count === 0
            text: "No devices registered"
        }
        RoundButton {
            id: addButton
            objectName: "register_device"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            text: "Register Device"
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
            onClicked: tab.model.register_device()
        }
    }

    Dialog {
        objectName: "register_dialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: parent ? parent.width * 0.8 : 0
        height: parent ? parent.height * 0.8 : 0
        modal: true
        title: "Scan and register device"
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

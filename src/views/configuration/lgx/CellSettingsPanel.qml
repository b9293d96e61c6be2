// The cellular settings: modem switch, APN provider, regional profile and the custom APN fields.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

ColumnLayout {
    id: root
    property var panel: null
    spacing: Metrics.dp(10)
    Switch {
        objectName: "cell_enabled"
        text: "Enable on-board cellular"
        checked: root.panel ? root.panel.cell_enabled : false
        onToggled: root.panel.cell_enabled = checked
    }
    Label { text: "APN" }
    ComboBox {
        Layout.fillWidth: true
        textRole: "text"
        valueRole: "value"
        model: root.panel ? root.panel.providers : []
        currentIndex: root.panel ? indexOfValue(root.panel.provider) : -1
        onActivated: root.panel.provider = currentValue
    }
    Label { text: "Regional profile" }
    ComboBox {
        Layout.fillWidth: true
        textRole: "text"
        valueRole: "value"
        model: root.panel ? root.panel.profiles : []
        currentIndex: root.panel ? indexOfValue(root.panel.profile) : -1
        onActivated: root.panel.profile = currentValue
    }
    TextField {
        Layout.fillWidth: true
        visible: root.panel ? root.panel.custom_visible : false
        placeholderText: "APN Host"
        text: root.panel ? root.panel.apn_host : ""
        onTextEdited: root.panel.apn_host = text
    }
    TextField {
        Layout.fillWidth: true
        visible: root.panel ? root.panel.custom_visible : false
        placeholderText: "APN User"
        text: root.panel ? root.panel.apn_user : ""
        onTextEdited: root.panel.apn_user = text
    }
    TextField {
        Layout.fillWidth: true
        visible: root.panel ? root.panel.custom_visible : false
        placeholderText: "APN Password"
        echoMode: TextInput.Password
        text: root.panel ? root.panel.apn_pass : ""
        onTextEdited: root.panel.apn_pass = text
    }
}

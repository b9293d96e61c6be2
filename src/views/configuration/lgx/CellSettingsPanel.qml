// The cellular settings (CellSettingsView as `panel`): the modem switch, the regional profile and APN
// choices, and under them a 140 dp area with the custom APN fields, shown only for "Custom APN".
// Embedded by the Wireless tab and the setup wizard's cellular step.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

Column {
    id: root
    property CellSettingsView panel: null
    topPadding: Metrics.dp(10)
    bottomPadding: Metrics.dp(10)
    spacing: Metrics.dp(40)

    // The list position of `value` among {value, text} entries (-1 when absent).
    function _index(entries, value) {
        for (let i = 0; i < entries.length; ++i) {
            if (entries[i].value === value)
                return i
        }
        return -1
    }

    SettingsView {
        width: root.width
        label_text: "Enable on-board cellular"
        help_text: "Use a data-only SIM, such as one used in a hotspot or laptop"
        BetterSwitch {
            objectName: "cell_enabled"
            checked: root.panel ? root.panel.cell_enabled : false
            onToggled: root.panel.cell_enabled = checked
        }
    }
    SettingsView {
        id: profileRow
        width: root.width
        label_text: "Regional profile"
        help_text: "'Select from SIM' is typically the best to use; otherwise select a profile that matches the region or carrier. Select 'Undefined' if you have problems connecting using the other profiles"
        FitComboBox {
            objectName: "cell_profile"
            width: profileRow.control_slot.width * 0.8
            textRole: "text"
            valueRole: "value"
            model: root.panel ? root.panel.profiles : []
            currentIndex: root.panel ? root._index(root.panel.profiles, root.panel.profile) : -1
            // A stored code the catalogue lacks is shown as it is.
            displayText: currentIndex >= 0 ? currentText : (root.panel ? root.panel.profile : "")
            onActivated: function (index) { root.panel.profile = root.panel.profiles[index].value }
        }
    }
    SettingsView {
        id: apnRow
        width: root.width
        label_text: "APN"
        help_text: "Select the APN matching the cellular provider. Choose 'Custom' to specify your own APN"
        FitComboBox {
            objectName: "cell_provider"
            width: apnRow.control_slot.width * 0.8
            textRole: "text"
            valueRole: "value"
            model: root.panel ? root.panel.providers : []
            currentIndex: root.panel ? root._index(root.panel.providers, root.panel.provider) : -1
            onActivated: function (index) { root.panel.provider = root.panel.providers[index].value }
        }
    }
    Item {
        width: root.width
        height: Metrics.dp(140)
        ColumnLayout {
            objectName: "cell_custom_apn"
            anchors.fill: parent
            spacing: Metrics.dp(10)
            visible: root.panel ? root.panel.custom_visible : false
            SettingsFieldRow {
                label: "APN Host"
                ValueField {
                    objectName: "cell_apn_host"
                    anchors.fill: parent
                    text: root.panel ? root.panel.apn_host : ""
                    onTextChanged: if (root.panel) root.panel.apn_host = text
                }
            }
            SettingsFieldRow {
                label: "APN User Name"
                ValueField {
                    objectName: "cell_apn_user"
                    anchors.fill: parent
                    text: root.panel ? root.panel.apn_user : ""
                    onTextChanged: if (root.panel) root.panel.apn_user = text
                }
            }
            SettingsFieldRow {
                label: "APN Password"
                PasswordField {
                    objectName: "cell_apn_password"
                    anchors.fill: parent
                    text: root.panel ? root.panel.apn_pass : ""
                    onTextChanged: if (root.panel) root.panel.apn_pass = text
                }
            }
        }
    }
}

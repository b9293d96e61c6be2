import QtQuick
import QtQuick.Controls
import Velquist

// The "Camera Preferences" tab: one row per live camera with the chosen capture device; a tap lists the
// devices in one dropdown menu (made once) and a choice is stored at once.
ScrollView {
    id: root
    property CameraPreferencesModel model: null
    property string _camera_id: ""
    property Item _caller: null

    function open_devices(camera_id, caller) {
        _camera_id = camera_id
        menu.caller = caller
        const list = []
        for (const path of root.model.devices()) {
            list.push({ viewclass: "OneLineListItem", text: path, height: Metrics.dp(56),
                        on_release: function () { root.model.choose(root._camera_id, path); menu.dismiss() } })
        }
        menu.items = list
        menu.open()
    }

    Column {
        width: root.availableWidth
        spacing: Metrics.dp(10)
        Repeater {
            model: root.model ? root.model.rows : []
            delegate: Row {
                id: row
                required property var modelData
                width: parent.width
                height: Metrics.dp(50)
                Label {
                    width: parent.width / 2
                    height: parent.height
                    verticalAlignment: Text.AlignVCenter
                    text: row.modelData.label
                }
                ItemDelegate {
                    id: dropdown
                    objectName: "camera_" + row.modelData.camera_id
                    width: parent.width / 2
                    height: parent.height
                    font.pixelSize: Metrics.dp(17)
                    text: Markup.as_written(row.modelData.text)
                    onClicked: root.open_devices(row.modelData.camera_id, dropdown)
                }
            }
        }
    }

    FixedMDDropdownMenu {
        id: menu
        objectName: "camera_devices_menu"
        width_mult: 2.5
        border_margin: Metrics.dp(10)
    }
}

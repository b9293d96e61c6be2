// The device step: one row per model, its picture beside (or, narrower than 500 dp, above) its button.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

InfoView {
    id: root
    ButtonGroup { id: devices }
    ListView {
        anchors { fill: parent; topMargin: Metrics.dp(75); bottomMargin: Metrics.dp(80) }
        clip: true
        model: root.step ? root.step.devices : []
        footer: Item { height: Metrics.dp(15) }
        delegate: Item {
            id: row
            width: ListView.view.width
            height: Metrics.dp(200)
            readonly property bool narrow: Window.width < Metrics.dp(500)
            Grid {
                anchors { fill: parent; leftMargin: Metrics.dp(50); rightMargin: Metrics.dp(50) }
                columns: row.narrow ? 1 : 2
                Image {
                    width: row.narrow ? parent.width : parent.width - Metrics.dp(200)
                    height: row.narrow ? parent.height * 0.8 : parent.height
                    fillMode: Image.PreserveAspectFit
                    source: modelData.image
                }
                Item {
                    width: Metrics.dp(200)
                    height: row.narrow ? parent.height * 0.2 : parent.height
                    Button {
                        objectName: "device_" + modelData.key
                        anchors.verticalCenter: row.narrow ? undefined : parent.verticalCenter
                        width: Metrics.dp(200)
                        checkable: true
                        ButtonGroup.group: devices
                        Material.background: checked ? ColorScheme.lightPrimary : undefined
                        Material.foreground: checked ? ColorScheme.text_on(ColorScheme.lightPrimary) : undefined
                        text: Markup.as_written(modelData.name)
                        onReleased: root.step.select_device(modelData.key)
                    }
                }
            }
        }
    }
}

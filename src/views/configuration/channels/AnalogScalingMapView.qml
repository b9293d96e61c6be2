// The "Interpolated Mapping" grid over an AnalogScalingMapEditor: a volts row taken when an entry is
// confirmed, a scaled row taken on every change. Tab runs volts 1, scaled 1, volts 2 ... scaled 5.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

ColumnLayout {
    id: grid
    property AnalogScalingMapEditor model: null
    // The channel's name and a blank, in front of the cells' names ("Oil Press scaled 5").
    property string channel: ""
    spacing: Metrics.dp(2)

    Label { text: "Interpolated Mapping"; font.bold: true }
    GridLayout {
        Layout.fillWidth: true
        columns: 6
        Item { Layout.preferredWidth: Metrics.dp(50) }
        Repeater {
            model: 5
            Label {
                required property int index
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: String(index + 1)
            }
        }
        Label { text: "Volts" }
        Repeater {
            id: volts
            model: 5
            FloatValueField {
                id: cell
                required property int index
                objectName: "volts_" + index
                field_name: grid.channel + "volts " + (index + 1)
                // Empty, "." and "-" are 0 V.
                property bool empty_is_value: true
                Layout.fillWidth: true
                text: grid.model ? grid.model.volts_texts[index] || "" : ""
                KeyNavigation.tab: scaled.itemAt(index)
                onEditingFinished: {
                    if (!grid.model)
                        return
                    const refusal = grid.model.confirm_volts(index, text)
                    // The model shows its value again; bindings broken by typing are restored here.
                    text = Qt.binding(function () { return grid.model ? grid.model.volts_texts[cell.index] || "" : "" })
                    if (refusal !== "") {
                        warning.show_over(cell, refusal)
                        Qt.callLater(cell.forceActiveFocus)
                    }
                }
            }
        }
        Label { text: "Scaled" }
        Repeater {
            id: scaled
            model: 5
            FloatValueField {
                required property int index
                objectName: "scaled_" + index
                field_name: grid.channel + "scaled " + (index + 1)
                // Empty, "." and "-" are 0.
                property bool empty_is_value: true
                Layout.fillWidth: true
                text: grid.model ? grid.model.scaled_texts[index] || "" : ""
                KeyNavigation.tab: volts.itemAt((index + 1) % 5)
                onTextEdited: if (grid.model) grid.model.set_scaled_text(index, text)
            }
        }
    }

    // The refusal of a volts entry, red, centred above the cell; gone after three seconds.
    Popup {
        id: warning
        objectName: "map_warning"
        property alias text: message.text
        width: Metrics.dp(200)
        height: Metrics.dp(50)
        padding: Metrics.dp(4)
        closePolicy: Popup.NoAutoClose
        background: Rectangle { color: "#FF0000"; radius: Metrics.dp(4) }
        Label {
            id: message
            anchors.fill: parent
            wrapMode: Text.WordWrap
            color: "white"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        Timer { id: dismiss; interval: 3000; onTriggered: warning.close() }
        function show_over(cell, text) {
            const p = cell.mapToItem(grid, cell.width / 2, 0)
            x = p.x - width / 2
            y = p.y - height
            message.text = text
            open()
            dismiss.restart()
        }
    }
}

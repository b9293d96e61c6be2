// A settings panel over a SettingsPanelModel: one row per item, drawn by the component registered for
// the item's kind. Each row component gets `item` (the row's map), `value` (its stored text), `row`
// (its index) and `panel` (the model), and stores a change with panel.set_value(row, value).
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

ScrollContainer {
    id: view
    property SettingsPanelModel model: null

    contentWidth: width
    contentHeight: rows.height

    Column {
        id: rows
        objectName: "settings_rows"
        width: view.width - view.bar_width
        Repeater {
            model: view.model ? view.model.items : []
            delegate: Loader {
                id: rowLoader
                required property var modelData
                required property int index
                width: rows.width
                source: modelData.component
                onLoaded: {
                    item.item = modelData
                    item.row = index
                    item.panel = view.model
                    item.value = Qt.binding(function () {
                        return view.model ? view.model.row_values[rowLoader.index] || "" : ""
                    })
                }
            }
        }
    }
}

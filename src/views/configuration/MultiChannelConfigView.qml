// A tab of numbered channels (BaseMultiChannelConfigView): one accordion item per channel, one open at
// a time; an item's editor is built when the item is first opened and kept.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

ScrollContainer {
    id: view
    property BaseMultiChannelConfigView model: null

    contentWidth: width
    contentHeight: accordion.height

    Column {
        id: accordion
        objectName: "accordion"
        width: view.width - view.bar_width
        height: view.model ? Metrics.dp(view.model.accordion_height) : 0

        Repeater {
            model: view.model ? view.model.items : []
            delegate: Column {
                id: entry
                required property var modelData
                width: accordion.width

                ItemDelegate {
                    objectName: "accordion_title"
                    width: parent.width
                    height: Metrics.dp(view.model.collapsed_item_height)
                    // A channel named by the user, as written.
                    text: Markup.as_written(entry.modelData.title)
                    highlighted: !entry.modelData.collapsed
                    onClicked: {
                        const open = entry.modelData.collapsed
                        for (const other of view.model.items)
                            other.collapsed = true
                        entry.modelData.collapsed = !open
                    }
                }
                Loader {
                    width: parent.width
                    height: active ? Metrics.dp(view.model.accordion_item_height) : 0
                    active: !entry.modelData.collapsed && entry.modelData.editor !== null
                    source: active ? "qrc:/qt/qml/Velquist/src/" + entry.modelData.editor.view_qml : ""
                    onLoaded: item.model = entry.modelData.editor
                }
            }
        }
    }
}

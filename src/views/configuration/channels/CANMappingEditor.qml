// The CAN and OBD-II mapping dialogs' content (CANChannelConfigView): a tab bar over the standard tabs;
// the OBD-II dialog puts its "OBDII PID" page second through `extraPage`.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquist

ColumnLayout {
    id: editor
    objectName: "can_mapping"
    property CANChannelConfigView model: null
    // An extra page shown second (its title in extraTitle), or none.
    property Component extraPage: null
    property string extraTitle: ""
    readonly property var titles: {
        if (!model)
            return []
        const t = model.tab_titles.slice()
        if (extraPage)
            t.splice(1, 0, extraTitle)
        return t
    }
    // Bar index -> standard tab index (-1: the extra page).
    function standardIndex(i) { return !extraPage ? i : (i === 1 ? -1 : (i > 1 ? i - 1 : i)) }
    function barIndex(standard) { return !extraPage || standard === 0 ? standard : standard + 1 }
    spacing: 0

    TabBar {
        id: bar
        objectName: "mapping_tabs"
        Layout.fillWidth: true
        Repeater {
            model: editor.titles
            TabButton {
                required property string modelData
                required property int index
                text: modelData
                font.pixelSize: Metrics.sp(12)
                // Its share of the bar, or its whole title when that is wider: the bar then scrolls.
                width: Math.max(implicitWidth, editor.width / Math.max(1, editor.titles.length))
                onClicked: {
                    const s = editor.standardIndex(index)
                    if (s >= 0)
                        editor.model.show_tab(s)
                    else
                        bar.currentIndex = index
                }
            }
        }
    }
    Connections {
        target: editor.model
        function onCurrent_tab_changed() { bar.currentIndex = editor.barIndex(editor.model.current_tab) }
    }
    StackLayout {
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.margins: Metrics.dp(10)
        // The Loader is the second child, so without an extra page the standard pages sit one further on.
        currentIndex: editor.extraPage || bar.currentIndex === 0 ? bar.currentIndex : bar.currentIndex + 1
        BaseChannelEditorView { model: editor.model }
        Loader {
            active: editor.extraPage !== null
            sourceComponent: editor.extraPage
        }
        CANIDMatchPage { tab: editor.model ? editor.model.id_tab : null }
        CANRawValuePage { tab: editor.model ? editor.model.value_tab : null }
        CANFormulaPage { tab: editor.model ? editor.model.formula_tab : null }
        CANUnitsPage { tab: editor.model ? editor.model.units_tab : null }
    }
}

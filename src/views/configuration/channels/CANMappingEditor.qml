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

    // The titles fit the dialog side by side: in a narrow one they all take one smaller font, each tab as
    // wide as its title needs plus an equal share of what is left.
    readonly property real _title_font: Metrics.sp(12)
    readonly property real _title_padding: Metrics.dp(8)
    property var _title_widths: []
    property real _titles_width: 0
    TextMetrics { id: title_metrics; font.pixelSize: editor._title_font; font.capitalization: Font.AllUppercase }
    function _measure_titles() {
        const widths = []
        for (const t of titles) {
            title_metrics.text = t
            widths.push(title_metrics.advanceWidth)
        }
        _title_widths = widths
        _titles_width = widths.reduce((a, b) => a + b, 0)
    }
    onTitlesChanged: _measure_titles()
    Component.onCompleted: _measure_titles()
    readonly property real _title_scale: {
        const room = bar.width - titles.length * 2 * _title_padding
        return _titles_width > 0 && room < _titles_width ? Math.max(0.5, room / _titles_width) : 1
    }

    TabBar {
        id: bar
        objectName: "mapping_tabs"
        Layout.fillWidth: true
        // As wide as the dialog, whatever its titles' own widths.
        Layout.minimumWidth: 0
        implicitWidth: 0
        clip: true
        Repeater {
            model: editor.titles
            TabButton {
                required property string modelData
                required property int index
                text: modelData
                font.pixelSize: Math.floor(editor._title_font * editor._title_scale)
                leftPadding: editor._title_padding
                rightPadding: editor._title_padding
                width: {
                    const own = (editor._title_widths[index] || 0) * editor._title_scale + 2 * editor._title_padding
                    const used = editor._titles_width * editor._title_scale + editor.titles.length * 2 * editor._title_padding
                    return own + Math.max(0, bar.width - used) / Math.max(1, editor.titles.length)
                }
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

// The bar under the configuration screen's tabs: Open, Save, Read and Write. show() slides the buttons
// up into the bar and hide() down out of it, each in 0.25 s; they start hidden. The Write button is
// enabled and pulses while the configuration has changes the logger does not have. While a number field
// of a tab holds back what it shows (`fields_held`: "Automatic Control, Start threshold: unclear: ..."),
// Write and Save wait, and the bar says why left of its buttons.
import QtQuick
import QtQuick.Controls
import Velquist

Item {
    id: bar
    property bool shown: false
    property bool write_stale: false
    property string fields_held: ""
    readonly property Item write_button: writeButton
    signal on_open_config()
    signal on_save_config()
    signal on_read_config()
    signal on_write_config()
    signal on_first_time_setup()

    function show() { shown = true }
    function hide() { shown = false }

    implicitHeight: Metrics.dp(60)
    clip: true

    Row {
        id: buttons
        objectName: "config_bar_buttons"
        anchors.horizontalCenter: parent.horizontalCenter
        height: bar.height - 2 * Metrics.dp(5)
        spacing: Metrics.dp(10)
        y: bar.shown ? Metrics.dp(5) : bar.height
        Behavior on y { NumberAnimation { duration: 250 } }
        // Set aside once slid out of the bar, where nothing of them is seen: WRITE stops pulsing there.
        visible: y < bar.height

        ConfigBarButton {
            objectName: "config_open_button"; height: parent.height
            title: "Open"; glyph: "\uf07c"; onReleased: bar.on_open_config()
        }
        ConfigBarButton {
            objectName: "config_save_button"; height: parent.height
            title: "Save"; glyph: "\uf0c7"; onReleased: bar.on_save_config()
            enabled: bar.fields_held === ""
        }
        ConfigBarButton {
            objectName: "config_read_button"; height: parent.height
            title: "Read"; glyph: "\uf093"; onReleased: bar.on_read_config()
        }
        ConfigBarButton {
            id: writeButton
            objectName: "config_write_button"; height: parent.height
            title: "Write"; glyph: "\uf019"
            enabled: bar.write_stale && bar.fields_held === ""
            pulsing: enabled
            onReleased: bar.on_write_config()
        }
    }

    Label {
        objectName: "config_fields_note"
        // The screen's message line: no field's refusal covers it.
        readonly property bool keep_clear: true
        x: Metrics.dp(6)
        width: Math.max(0, buttons.x - Metrics.dp(12))
        height: bar.height
        visible: bar.shown && text !== ""
        text: bar.fields_held
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        elide: Text.ElideRight
        maximumLineCount: 3
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: Metrics.sp(12)
        color: ColorScheme.alert
    }

    // The room right of WRITE, which holds nothing else: the Write tip takes it and points at WRITE, so it
    // covers and moves nothing on screen. There only while the bar shows its buttons: the tip goes as soon
    // as they slide out (the Setup tab), and one that falls due then is not shown at a button not drawn.
    Item {
        objectName: "config_write_tip_place"
        x: buttons.x + buttons.width
        y: Metrics.dp(1)
        width: Math.max(0, bar.width - x - Metrics.dp(4))
        height: bar.height - 2 * Metrics.dp(1)
        visible: bar.shown
    }
}

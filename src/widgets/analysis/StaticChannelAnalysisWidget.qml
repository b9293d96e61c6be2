import QtQuick
import QtQuick.Controls
import Velquist

// The fixed cell of the gauge bar: a press on an unlocked cell opens the editor.
StaticChannelAnalysisWidgetBase {
    id: cell
    Label {
        visible: cell.unknown_gauge_type !== ""
        anchors.centerIn: parent
        text: "Unknown gauge type: " + cell.unknown_gauge_type
        textFormat: Text.PlainText
        color: Qt.rgba(1, 1, 1, 0.6)
    }
    Row {
        objectName: "options_bar"
        height: Metrics.dp(30)
        spacing: Metrics.sp(5)
    }
    TapHandler { onTapped: cell.pressed() }
}

import QtQuick
import QtQuick.Controls
import Velquist

// The "Alerts" tab: hosts the alert rule editor over the collection the dialog edits.
Item {
    id: tab
    property ChannelAlertsEditor editor
    Label {
        objectName: "alerts_summary"
        anchors.centerIn: parent
        text: tab.editor ? tab.editor.channel + ": " + tab.editor.rule_count + " alert rule" + (tab.editor.rule_count === 1 ? "" : "s") : ""
        color: Qt.rgba(1, 1, 1, 0.7)
    }
}

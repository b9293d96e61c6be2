import QtQuick
import QtQuick.Controls
import Velquist

// An editor tab whose view is not built yet: it names the view it stands for.
Item {
    id: tab
    property string view_name
    property bool override_color: true
    property bool allow_deselect: false
    Label {
        anchors.centerIn: parent
        text: tab.view_name
        color: Qt.rgba(1, 1, 1, 0.5)
    }
}

import QtQuick
import QtQuick.Controls
import Velquist

// An editor tab whose view is not built yet: it names the view it stands for.
BaseGaugeCustomizationView {
    id: tab
    Label {
        anchors.centerIn: parent
        text: tab.view_name
        color: Qt.rgba(1, 1, 1, 0.5)
    }
}

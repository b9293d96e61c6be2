// The tracks step: the logger's favourite tracks over the picture.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

InfoView {
    id: root
    TrackCollectionList {
        anchors { fill: parent; topMargin: Metrics.dp(60); bottomMargin: Metrics.dp(70) }
        editor: root.step ? root.step.track_editor : null
    }
}

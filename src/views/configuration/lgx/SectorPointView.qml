// One target of the logger's track (SectorPointModel): its title, latitude and longitude, the GPS-target
// button coloured by the fix, and the edit button that opens "Edit Track Target".
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

Item {
    id: row
    property SectorPointModel target: null
    enabled: target ? target.enabled : false

    RowLayout {
        anchors.fill: parent
        spacing: 0
        Label {
            objectName: "target_title"
            Layout.preferredWidth: row.width * 0.25
            horizontalAlignment: Text.AlignHCenter
            text: row.target ? row.target.title : "Sector"
        }
        Label {
            objectName: "target_latitude"
            Layout.preferredWidth: row.width * 0.25
            horizontalAlignment: Text.AlignHCenter
            text: row.target ? row.target.latitude_text : ""
        }
        Label {
            objectName: "target_longitude"
            Layout.preferredWidth: row.width * 0.25
            horizontalAlignment: Text.AlignHCenter
            text: row.target ? row.target.longitude_text : ""
        }
        TouchRippleIconButton {
            objectName: "target_gps"
            Layout.fillWidth: true
            Layout.fillHeight: true
            glyph_size: Math.min(height, Metrics.dp(30))
            icon: "target"
            color: row.target ? row.target.gps_color : "white"
            onReleased: row.target.use_gps_target()
        }
        TouchRippleIconButton {
            objectName: "target_edit"
            Layout.fillWidth: true
            Layout.fillHeight: true
            glyph_size: Math.min(height, Metrics.dp(30))
            icon: "square-edit-outline"
            onReleased: row.target.open_editor()
        }
    }

    Dialog {
        id: editDialog
        objectName: "edit_target_dialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width : Metrics.dp(500), Metrics.dp(500))
        height: Math.min(parent ? parent.height : Metrics.dp(220), Metrics.dp(220))
        modal: true
        title: "Edit Track Target"
        readonly property bool wanted: row.target !== null && row.target.editor !== null
        onWantedChanged: wanted ? open() : close()
        // Dismissed without the check button: closed as the check button would.
        onClosed: if (wanted) row.target.editor.close()
        Loader {
            anchors.fill: parent
            active: editDialog.wanted
            sourceComponent: GeoPointEditor { editor: row.target.editor }
        }
    }
}

// The point editor (GeoPointEditorModel): latitude and longitude fields, paste and the GPS fix beside
// them, and the check button that closes it.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

ColumnLayout {
    id: form
    property GeoPointEditorModel editor: null
    spacing: 0

    RowLayout {
        Layout.fillWidth: true
        Layout.preferredHeight: form.height * 0.75
        GridLayout {
            Layout.preferredWidth: form.width * 0.8
            Layout.fillHeight: true
            columns: 2
            Label { Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; text: "Latitude" }
            Label { Layout.fillWidth: true; horizontalAlignment: Text.AlignHCenter; text: "Longitude" }
            TextField {
                id: latitude
                objectName: "point_latitude"
                Layout.fillWidth: true
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                text: form.editor ? form.editor.latitude_text : ""
                onTextEdited: form.editor.latitude_text = text
                TextInsertionFilter { target: latitude; kind: TextInsertionFilter.Float; groups_thousands: false }
                KeyNavigation.tab: longitude
            }
            TextField {
                id: longitude
                objectName: "point_longitude"
                Layout.fillWidth: true
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                text: form.editor ? form.editor.longitude_text : ""
                onTextEdited: form.editor.longitude_text = text
                TextInsertionFilter { target: longitude; kind: TextInsertionFilter.Float; groups_thousands: false }
                KeyNavigation.tab: latitude
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.margins: Metrics.dp(5)
            spacing: Metrics.dp(20)
            TouchRippleIconButton {
                objectName: "point_paste"
                Layout.fillWidth: true
                Layout.fillHeight: true
                glyph_size: Metrics.dp(30)
                icon: "content-paste"
                onReleased: form.editor.paste()
            }
            TouchRippleIconButton {
                objectName: "point_gps"
                Layout.fillWidth: true
                Layout.fillHeight: true
                glyph_size: Metrics.dp(30)
                icon: "target"
                color: form.editor ? form.editor.gps_color : "white"
                onReleased: form.editor.gps_target()
            }
        }
    }
    Button {
        objectName: "point_done"
        Layout.fillWidth: true
        Layout.preferredHeight: Metrics.dp(50)
        font.family: "Font Awesome 5 Free"
        font.styleName: "Solid"
        text: "\uf00c"
        onClicked: form.editor.close()
    }
}

// A 40 dp row of a corner popup menu: an icon-font glyph and a text; pressing either emits selected().
// Each assignment of select_cb connects one more callback to selected.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquist

Item {
    id: row
    property string icon: ""
    property string text: ""
    property var select_cb: null
    signal selected()

    onSelect_cbChanged: if (typeof select_cb === "function") selected.connect(select_cb)

    height: Metrics.dp(40)
    implicitHeight: height

    RowLayout {
        anchors.fill: parent
        spacing: 0
        Text {
            Layout.preferredWidth: Metrics.dp(30)
            Layout.fillHeight: true
            font.family: "Font Awesome 5 Free"
            font.styleName: "Solid"
            font.pixelSize: row.height * 0.4
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            color: "white"
            text: row.icon
            TapHandler { onTapped: row.selected() }
        }
        Label {
            Layout.fillWidth: true
            Layout.fillHeight: true
            verticalAlignment: Text.AlignVCenter
            color: "white"
            text: row.text
            elide: Text.ElideRight
            TapHandler { onTapped: row.selected() }
        }
    }
}

// A labelled whole-number field of a channel editor; every edit of the text is reported.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquist

RowLayout {
    id: row
    property string label_text: ""
    property string value_text: ""
    property alias field_name: field.objectName
    signal edited(string text)
    spacing: Metrics.dp(5)

    Label {
        Layout.fillWidth: true
        text: row.label_text
        font.pixelSize: Metrics.sp(17)
        horizontalAlignment: Text.AlignRight
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    IntegerValueField {
        id: field
        // Named as the row is, where what it holds back is said (not the row's field_name, its object name).
        field_name: row.label_text
        Layout.preferredWidth: Metrics.dp(100)
        text: row.value_text
        onTextEdited: row.edited(text)
    }
}

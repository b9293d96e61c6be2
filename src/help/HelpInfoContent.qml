// The content of a help bubble: a rounded panel with the title, the wrapped text and a 45 dp row with the
// "GOT IT" button. At the bubble's standard size the title takes 15 % and the text 65 % of the height
// left beside the button row; a longer text makes the bubble taller (needed_height) and, past the room
// the window gives, scrolls: the whole text can always be read.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

Rectangle {
    id: info
    property string title_text: ""
    property string help_text: ""
    signal ok()

    readonly property real _margin: Metrics.dp(10)
    readonly property real _button_row: Metrics.dp(45)
    // The title's share of the standard 200 dp bubble: 15 of the 80 parts beside the button row.
    readonly property real _title_height: (Metrics.dp(200) - 2 * _margin - _button_row) * 15 / 80
    // The height that shows the whole text at the current width.
    readonly property real needed_height: Math.ceil(2 * _margin + _title_height + _button_row) + Math.ceil(text.implicitHeight) + 1

    color: ColorScheme.primary
    radius: Metrics.dp(15)

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: info._margin
        spacing: 0

        Label {
            id: title
            objectName: "helpTitle"
            Layout.fillWidth: true
            Layout.preferredHeight: info._title_height
            text: info.title_text
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: Math.max(1, height * 0.8)
            font.bold: true
            color: "white"
            elide: Text.ElideRight
        }
        Flickable {
            id: text_view
            objectName: "helpTextView"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            contentHeight: Math.max(height, text.implicitHeight)
            boundsBehavior: Flickable.StopAtBounds
            interactive: contentHeight > height
            ScrollIndicator.vertical: ScrollIndicator {}
            Label {
                id: text
                objectName: "helpText"
                // Not the layout's width: the bubble is fitted to the text before the layout has run.
                width: info.width - 2 * info._margin
                height: text_view.contentHeight
                text: info.help_text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: Metrics.dp(16)
                color: "white"
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: info._button_row
            Button {
                id: got_it
                objectName: "helpGotIt"
                anchors.centerIn: parent
                width: Metrics.dp(120)
                height: parent.height
                flat: true
                // The keyboard stays with the field being typed in.
                focusPolicy: Qt.NoFocus
                contentItem: Row {
                    spacing: Metrics.dp(6)
                    anchors.centerIn: parent
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        font.family: "Font Awesome 5 Free"
                        font.styleName: "Solid"
                        font.pixelSize: got_it.height / 2
                        color: "white"
                        text: "\uf00c"
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        font.pixelSize: Metrics.dp(20)
                        color: "white"
                        text: "GOT IT"
                    }
                }
                onClicked: info.ok()
            }
        }
    }
}

// The content of a help bubble: a rounded panel with the title, the wrapped text and a 45 dp row with the
// "GOT IT" button. At the bubble's standard size the title takes 15 % and the text 65 % of the height
// left beside the button row; a longer text makes the bubble taller (needed_height) and, past the room
// the window gives, scrolls: the whole text can always be read.
// Compact, for a low place (a bubble kept in a bar): the title with GOT IT beside it, the text below across
// the whole width, both shrinking to fit the room there is.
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

    readonly property real _margin: compact ? Metrics.dp(3) : Metrics.dp(10)
    readonly property real _button_row: Metrics.dp(45)
    // The title's share of the standard 200 dp bubble: 15 of the 80 parts beside the button row.
    readonly property real _title_height: (Metrics.dp(200) - 2 * Metrics.dp(10) - _button_row) * 15 / 80
    // The height that shows the whole text at the current width.
    readonly property real needed_height: Math.ceil(2 * _margin + _title_height + _button_row) + Math.ceil(text.implicitHeight) + 1
    // For a low place (set when the bubble is made, never changed).
    property bool compact: false
    readonly property real _compact_row: Metrics.dp(19)

    color: ColorScheme.primary
    radius: Metrics.dp(15)

    GridLayout {
        anchors.fill: parent
        anchors.margins: info._margin
        anchors.leftMargin: info.compact ? Metrics.dp(10) : info._margin
        anchors.rightMargin: info.compact ? Metrics.dp(6) : info._margin
        columns: info.compact ? 2 : 1
        rowSpacing: 0
        columnSpacing: Metrics.dp(6)

        Label {
            id: title
            objectName: "helpTitle"
            Layout.row: 0
            Layout.column: 0
            Layout.fillWidth: true
            Layout.preferredHeight: info.compact ? info._compact_row : info._title_height
            text: info.title_text
            textFormat: Text.PlainText
            horizontalAlignment: info.compact ? Text.AlignLeft : Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: info.compact ? Metrics.dp(14) : Math.max(1, height * 0.8)
            fontSizeMode: info.compact ? Text.Fit : Text.FixedSize
            minimumPixelSize: Metrics.dp(10)
            font.bold: true
            color: "white"
            elide: Text.ElideRight
        }
        Flickable {
            id: text_view
            objectName: "helpTextView"
            Layout.row: 1
            Layout.column: 0
            Layout.columnSpan: info.compact ? 2 : 1
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: width
            // Compact, the text shrinks to fit the lines there are; otherwise it scrolls.
            contentHeight: info.compact ? height : Math.max(height, text.implicitHeight)
            boundsBehavior: Flickable.StopAtBounds
            interactive: contentHeight > height
            ScrollIndicator.vertical: ScrollIndicator {}
            Label {
                id: text
                objectName: "helpText"
                // Not the layout's width: the bubble is fitted to the text before the layout has run.
                width: info.width - (info.compact ? Metrics.dp(16) : 2 * info._margin)
                height: text_view.contentHeight
                text: info.help_text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: info.compact ? Text.AlignLeft : Text.AlignHCenter
                verticalAlignment: info.compact ? Text.AlignTop : Text.AlignVCenter
                font.pixelSize: info.compact ? Metrics.dp(13) : Metrics.dp(16)
                fontSizeMode: info.compact ? Text.Fit : Text.FixedSize
                minimumPixelSize: Metrics.dp(10)
                color: "white"
            }
        }
        Item {
            Layout.row: info.compact ? 0 : 2
            Layout.column: info.compact ? 1 : 0
            Layout.fillWidth: !info.compact
            Layout.preferredWidth: got_it.width
            Layout.preferredHeight: info.compact ? info._compact_row : info._button_row
            Button {
                id: got_it
                objectName: "helpGotIt"
                anchors.centerIn: parent
                width: info.compact ? implicitContentWidth + Metrics.dp(12) : Metrics.dp(120)
                height: parent.height
                // Compact, the button takes the whole of its low row.
                topInset: info.compact ? 0 : undefined
                bottomInset: info.compact ? 0 : undefined
                topPadding: info.compact ? 0 : undefined
                bottomPadding: info.compact ? 0 : undefined
                leftPadding: info.compact ? Metrics.dp(6) : undefined
                rightPadding: info.compact ? Metrics.dp(6) : undefined
                flat: true
                // The keyboard stays with the field being typed in.
                focusPolicy: Qt.NoFocus
                contentItem: Row {
                    spacing: info.compact ? Metrics.dp(4) : Metrics.dp(6)
                    anchors.centerIn: parent
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        font.family: "Font Awesome 5 Free"
                        font.styleName: "Solid"
                        font.pixelSize: info.compact ? Metrics.dp(13) : got_it.height / 2
                        color: "white"
                        text: "\uf00c"
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        font.pixelSize: info.compact ? Metrics.dp(14) : Metrics.dp(20)
                        font.bold: info.compact
                        color: "white"
                        text: "GOT IT"
                    }
                }
                onClicked: info.ok()
            }
        }
    }
}

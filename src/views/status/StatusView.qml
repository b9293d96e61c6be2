// The System Status screen: the section menu on the left, the selected section's rows on the right.
// StatusViewModel decides what is shown; this file only lays it out.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

Item {
    id: screen

    readonly property StatusViewModel model: statusModel
    readonly property real rowHeight: screen.height * 0.12

    StatusViewModel { id: statusModel }

    // Entering the screen subscribes to the status pump; leaving it unsubscribes.
    onVisibleChanged: statusModel.set_shown(visible)
    Component.onCompleted: statusModel.set_shown(visible)

    // A label on a filled background with 10 dp of horizontal padding.
    component StatusLabel: Rectangle {
        property alias text: label.text
        property alias font: label.font
        property bool light: false
        color: light ? statusModel.row_color_2 : statusModel.row_color_1
        Label {
            id: label
            anchors.fill: parent
            anchors.leftMargin: Metrics.dp(10)
            anchors.rightMargin: Metrics.dp(10)
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            elide: Text.ElideNone
            color: Material.foreground
            font.pixelSize: Metrics.sp(16)
        }
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        ListView {
            id: menuList
            objectName: "status_menu"
            Layout.preferredWidth: Metrics.dp(110)
            Layout.preferredHeight: screen.height * 0.9
            Layout.alignment: Qt.AlignTop
            clip: true
            model: statusModel.menu
            delegate: ItemDelegate {
                required property var modelData
                objectName: "status_menu_" + modelData.key
                width: ListView.view.width
                text: modelData.text
                highlighted: statusModel.selected_key === modelData.key
                background: Rectangle {
                    color: highlighted ? ColorScheme.primary : "transparent"
                }
                onClicked: statusModel.select(modelData.key)
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            HSeparator {
                objectName: "status_header"
                Layout.fillWidth: true
                text: statusModel.header
            }

            Flickable {
                id: scroller
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true
                contentWidth: width
                contentHeight: Math.max(grid.implicitHeight, height)
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                GridLayout {
                    id: grid
                    objectName: "status_grid"
                    width: scroller.width
                    columns: 2
                    columnSpacing: 0
                    rowSpacing: 0

                    Repeater {
                        model: statusModel.cells
                        delegate: Loader {
                            required property var modelData
                            required property int index
                            objectName: "status_cell_" + index
                            Layout.fillWidth: true
                            Layout.preferredWidth: modelData.kind === "title" ? 0.8 : 1
                            Layout.preferredHeight: screen.rowHeight
                            Layout.minimumHeight: screen.rowHeight
                            Layout.maximumHeight: screen.rowHeight
                            sourceComponent: {
                                switch (modelData.kind) {
                                case "title": return titleCell;
                                case "logview": return logCell;
                                case "vantri_icon": return vantriIconCell;
                                case "login":
                                case "logout": return accountButtonCell;
                                case "empty": return emptyCell;
                                default: return valueCell;
                                }
                            }
                            property var cell: modelData
                        }
                    }
                }
            }
        }
    }

    Component {
        id: titleCell
        StatusLabel {
            text: parent.cell.text
            light: parent.cell.light
            font.pixelSize: Metrics.sp(20)
            font.weight: Font.Medium
        }
    }
    Component {
        id: valueCell
        StatusLabel {
            text: parent.cell.text
            light: parent.cell.light
        }
    }
    Component {
        id: logCell
        Item {
            Button {
                objectName: "status_copy_log"
                anchors.verticalCenter: parent.verticalCenter
                anchors.left: parent.left
                anchors.leftMargin: Metrics.dp(10)
                width: parent.width * 0.3
                height: parent.height - Metrics.sp(10)
                highlighted: true
                background: Rectangle { color: Material.accent; radius: 0 }
                contentItem: Row {
                    spacing: Metrics.dp(8)
                    anchors.centerIn: parent
                    Label {
                        font.family: MdIcons.family
                        font.pixelSize: Metrics.sp(20)
                        text: MdIcons.glyph("content-copy")
                        color: ColorScheme.text_on(Material.accent)
                    }
                    Label {
                        text: "COPY"
                        font.pixelSize: Metrics.sp(16)
                        color: ColorScheme.text_on(Material.accent)
                    }
                }
                onClicked: statusModel.copy_log()
            }
        }
    }
    Component {
        id: vantriIconCell
        Item {
            VantriIcon {
                anchors.fill: parent
                anchors.margins: Metrics.dp(4)
            }
        }
    }
    Component {
        id: accountButtonCell
        Item {
            AccentButton {
                objectName: "status_account_button"
                anchors.centerIn: parent
                text: parent.parent.cell.text
                onClicked: parent.parent.cell.kind === "login" ? statusModel.request_login()
                                                               : statusModel.request_logout()
            }
        }
    }
    Component {
        id: emptyCell
        Item {}
    }
}

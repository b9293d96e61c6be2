// The program's own file chooser: shortcut tree, icon and list views of the current folder, file-name field.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

Item {
    id: root

    // The owner may hand in its own model (the dialog does, to read the choice from it).
    property FileBrowserModel browser: FileBrowserModel {}
    readonly property bool horizontal: width > Metrics.dp(500)
    // A double tap right after a folder opened belongs to the old folder's entry, not the new one's.
    property double lastNavigation: 0

    signal on_submit(var selection)
    // Enter in the file-name field.
    signal submitted()
    readonly property alias file_field: fileText

    readonly property string iconFont: MdIcons.family
    readonly property string folderGlyph: MdIcons.glyph("folder")
    readonly property string fileGlyph: MdIcons.glyph("file-outline")
    readonly property string upGlyph: MdIcons.glyph("arrow-up")

    Connections {
        target: root.browser
        function onOn_submit(selection) { root.on_submit(selection); }
        function onPath_changed() { root.lastNavigation = Date.now(); }
    }

    function submitEntry(index) {
        if (Date.now() - lastNavigation < Qt.styleHints.mouseDoubleClickInterval)
            return;
        browser.submit(index);
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 6
        anchors.topMargin: 6
        anchors.rightMargin: 6
        anchors.bottomMargin: 2
        spacing: 0

        SplitView {
            id: split
            Layout.fillWidth: true
            Layout.fillHeight: true
            orientation: root.horizontal ? Qt.Horizontal : Qt.Vertical

            ScrollView {
                id: treeArea
                objectName: "link_tree"
                clip: true
                SplitView.minimumWidth: root.horizontal ? Metrics.dp(100) : 0
                SplitView.maximumWidth: root.horizontal ? Metrics.dp(500) : Number.POSITIVE_INFINITY
                SplitView.preferredWidth: root.horizontal ? root.width * 0.26 : root.width
                SplitView.minimumHeight: root.horizontal ? 0 : Metrics.dp(100)
                SplitView.maximumHeight: root.horizontal ? Number.POSITIVE_INFINITY : Metrics.dp(500)
                SplitView.preferredHeight: root.horizontal ? root.height : root.height * 0.30
                ScrollBar.vertical.width: Metrics.dp(10)

                ListView {
                    model: root.browser.link_tree
                    boundsBehavior: Flickable.StopAtBounds
                    delegate: Item {
                        id: node
                        required property int index
                        required property string name
                        required property string path
                        required property int depth
                        required property bool isOpen
                        required property bool isGroup
                        required property bool canOpen
                        width: ListView.view.width
                        height: Metrics.dp(26)

                        // The indentation opens and closes the node.
                        MouseArea {
                            id: opener
                            width: Metrics.dp(16) * (node.depth + 1)
                            height: parent.height
                            onClicked: root.browser.link_tree.toggle(node.index)
                            Label {
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                visible: node.depth > 0 && node.canOpen
                                font.family: root.iconFont
                                font.pixelSize: Metrics.sp(16)
                                text: MdIcons.glyph(node.isOpen ? "chevron-down" : "chevron-right")
                                color: Material.secondaryTextColor
                            }
                        }
                        Label {
                            anchors.left: opener.right
                            anchors.leftMargin: Metrics.dp(4)
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: node.name
                            elide: Text.ElideRight
                            font.bold: node.isGroup
                            font.pixelSize: Metrics.sp(14)
                            color: node.isGroup ? Material.secondaryTextColor : Material.foreground
                            MouseArea {
                                anchors.fill: parent
                                onPressed: root.browser.link_tree.touch(node.index)
                            }
                        }
                    }
                }
            }

            ColumnLayout {
                id: folderPart
                objectName: "folder_part"
                spacing: 0

                Label {
                    objectName: "path_label"
                    Layout.fillWidth: true
                    Layout.preferredHeight: Metrics.dp(20)
                    text: root.browser.path
                    elide: Text.ElideMiddle
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: Metrics.sp(13)
                }

                TabBar {
                    id: tabs
                    objectName: "tabbed_browser"
                    Layout.fillWidth: true
                    Layout.preferredHeight: Metrics.dp(30)
                    contentHeight: Metrics.dp(30)
                    TabButton { text: "Icon View"; topPadding: 0; bottomPadding: 0 }
                    TabButton { text: "List View"; topPadding: 0; bottomPadding: 0 }
                }

                StackLayout {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    currentIndex: tabs.currentIndex

                    GridView {
                        id: iconView
                        objectName: "icon_view"
                        clip: true
                        model: root.browser.entries
                        cellWidth: Metrics.dp(100)
                        cellHeight: Metrics.dp(90)
                        boundsBehavior: Flickable.StopAtBounds
                        ScrollBar.vertical: ScrollBar {}
                        delegate: Item {
                            id: icon
                            required property int index
                            required property string name
                            required property bool isDir
                            required property bool selected
                            required property string sizeText
                            width: iconView.cellWidth
                            height: iconView.cellHeight
                            // The entry itself is 80 x 80 dp; its labels may reach past it.
                            Item {
                                id: entry
                                width: Metrics.dp(80)
                                height: Metrics.dp(80)
                                anchors.centerIn: parent
                                Rectangle {
                                    anchors.fill: parent
                                    visible: icon.selected
                                    color: Qt.rgba(1, 1, 1, 0.08)
                                    border.width: 2
                                    border.color: Material.accent
                                    radius: 4
                                }
                                Label {
                                    x: Metrics.dp(24)
                                    y: parent.height - Metrics.dp(40) - Metrics.dp(35)
                                    width: Metrics.dp(35)
                                    height: Metrics.dp(35)
                                    font.family: root.iconFont
                                    font.pixelSize: Metrics.dp(35)
                                    horizontalAlignment: Text.AlignHCenter
                                    text: icon.name === "../" ? root.upGlyph : (icon.isDir ? root.folderGlyph : root.fileGlyph)
                                    color: icon.isDir ? "#FFCA28" : Material.foreground
                                }
                                Label {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    y: parent.height - Metrics.dp(16) - Metrics.dp(16)
                                    width: Metrics.dp(100)
                                    height: Metrics.dp(16)
                                    text: icon.name
                                    elide: Text.ElideMiddle
                                    horizontalAlignment: Text.AlignHCenter
                                    font.pixelSize: Metrics.sp(14)
                                }
                                Label {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    anchors.bottom: parent.bottom
                                    width: Metrics.dp(100)
                                    height: Metrics.sp(16)
                                    text: icon.sizeText
                                    horizontalAlignment: Text.AlignHCenter
                                    font.pixelSize: Metrics.sp(11)
                                    color: Qt.rgba(0.8, 0.8, 0.8, 1)
                                }
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: root.browser.activate(icon.index)
                                onDoubleClicked: root.submitEntry(icon.index)
                            }
                        }
                    }

                    ListView {
                        id: listView
                        objectName: "list_view"
                        clip: true
                        model: root.browser.list_entries
                        boundsBehavior: Flickable.StopAtBounds
                        ScrollBar.vertical: ScrollBar {}
                        delegate: Rectangle {
                            id: row
                            required property int index
                            required property string name
                            required property bool selected
                            required property string sizeText
                            required property int depth
                            required property bool expandable
                            required property bool expanded
                            width: ListView.view.width
                            height: Metrics.dp(28)
                            color: row.selected ? Qt.rgba(1, 1, 1, 0.12) : "transparent"
                            MouseArea {
                                anchors.fill: parent
                                onClicked: root.browser.activate_in_list(row.index)
                                onDoubleClicked: {
                                    if (Date.now() - root.lastNavigation >= Qt.styleHints.mouseDoubleClickInterval)
                                        root.browser.submit_in_list(row.index);
                                }
                            }
                            // Opens a folder in place.
                            Label {
                                id: expander
                                x: Metrics.dp(5) + row.depth * Metrics.dp(16)
                                width: Metrics.dp(16)
                                anchors.verticalCenter: parent.verticalCenter
                                visible: row.expandable
                                font.family: root.iconFont
                                font.pixelSize: Metrics.sp(16)
                                text: MdIcons.glyph(row.expanded ? "chevron-down" : "chevron-right")
                                color: Material.secondaryTextColor
                                MouseArea {
                                    anchors.fill: parent
                                    anchors.margins: -Metrics.dp(4)
                                    onClicked: root.browser.toggle_expand(row.index)
                                }
                            }
                            Label {
                                x: expander.x + expander.width + Metrics.dp(2)
                                width: parent.width - Metrics.dp(10) - sizeLabel.width - x
                                anchors.verticalCenter: parent.verticalCenter
                                text: row.name
                                elide: Text.ElideMiddle
                                font.pixelSize: Metrics.sp(14)
                            }
                            Label {
                                id: sizeLabel
                                anchors.right: parent.right
                                anchors.rightMargin: Metrics.dp(5)
                                anchors.verticalCenter: parent.verticalCenter
                                text: row.sizeText
                                font.pixelSize: Metrics.sp(12)
                                color: Material.secondaryTextColor
                            }
                        }
                    }
                }
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: Metrics.dp(50)
            TextField {
                id: fileText
                objectName: "file_text"
                width: parent.width - Metrics.dp(12)
                anchors.horizontalCenter: parent.horizontalCenter
                y: parent.height * 0.65 - height / 2
                placeholderText: root.browser.hint_text
                text: root.browser.filename
                activeFocusOnTab: true
                onTextEdited: root.browser.filename = text
                onAccepted: {
                    root.browser.submit_filename();
                    root.submitted();
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquist

// The tabbed gauge editor: a tab bar over the current tab's view (no swiping between tabs).
GaugeEditorViewBase {
    id: editor
    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Metrics.dp(10)
        spacing: 0
        TabBar {
            id: bar
            objectName: "editor_tab_bar"
            Layout.fillWidth: true
            Layout.preferredHeight: Metrics.dp(40)
            currentIndex: 0
            onCurrentIndexChanged: editor.current_index = currentIndex
            Connections {
                target: editor
                function onCurrent_indexChanged() { bar.currentIndex = editor.current_index }
            }
            Repeater {
                model: editor.tab_titles
                TabButton {
                    objectName: "editor_tab_" + modelData
                    text: modelData
                    height: Metrics.dp(40)
                }
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Repeater {
                model: editor.tabs
                Item {
                    id: page
                    anchors.fill: parent
                    required property var modelData
                    required property int index
                    visible: index === editor.current_index
                    property Item view: modelData.view
                    function adopt() {
                        if (page.view) {
                            page.view.parent = page
                            page.view.anchors.fill = page
                        }
                    }
                    onViewChanged: adopt()
                    Component.onCompleted: adopt()
                }
            }
        }
    }
}

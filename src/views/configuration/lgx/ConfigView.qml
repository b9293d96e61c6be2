// The configuration screen: the tab panel (Setup, App Preferences, then one tab per configuration area
// of the connected logger, each built when first shown) over the Open/Save/Read/Write bar.
// ConfigViewModel decides what is shown; this file only lays it out.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

Item {
    id: screen
    objectName: "config_view"

    readonly property ConfigViewModel model: configModel
    property bool _syncing: false

    ConfigViewModel { id: configModel }

    onVisibleChanged: if (visible) configModel.on_enter()

    function _restore_tab() {
        bar.currentIndex = configModel.current_index
        screen._syncing = false
    }

    Connections {
        target: configModel
        function onTabs_changed() {
            screen._syncing = true
            Qt.callLater(screen._restore_tab)
        }
        function onCurrent_index_changed() {
            if (!screen._syncing && bar.currentIndex !== configModel.current_index)
                bar.currentIndex = configModel.current_index
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TabBar {
            id: bar
            objectName: "config_tab_bar"
            Layout.fillWidth: true
            Repeater {
                model: configModel.tabs
                TabButton {
                    required property var modelData
                    objectName: "config_tab_" + modelData.title
                    text: modelData.title
                    width: implicitWidth
                }
            }
            onCurrentIndexChanged: if (!screen._syncing) configModel.on_tab_switch(currentIndex)
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: bar.currentIndex
            Repeater {
                model: configModel.tabs
                Item {
                    id: body
                    required property var modelData
                    objectName: "config_tab_body_" + modelData.title
                    clip: true
                    Loader {
                        id: loader
                        anchors.fill: parent
                        property var content: body.modelData ? body.modelData.content : null
                        function reload() {
                            if (loader.content)
                                loader.setSource(body.modelData.view_url, { model: loader.content })
                            else
                                loader.source = ""
                        }
                        // The tab's view replaces whatever the area showed once the tab is built.
                        onContentChanged: reload()
                        Component.onCompleted: reload()
                    }
                }
            }
        }

        ConfigButtonBar {
            id: buttonBar
            objectName: "config_button_bar"
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            shown: configModel.button_bar_shown
            write_stale: configModel.writeStale
            onOn_open_config: configModel.openConfig()
            onOn_save_config: configModel.saveConfig()
            onOn_read_config: configModel.readConfig()
            onOn_write_config: configModel.writeConfig()
        }
    }
}

import QtQuick
import QtQuick.Controls
import Velquist

// The analysis screen's customisation menu: Add, Save, Manage and the lock on top, the page's edit row
// while unlocked, then Sessions and Import Log. The screen (AnalysisViewBase) does the work.
Column {
    id: panel
    property AnalysisViewBase analysis: null
    readonly property bool locked: analysis ? analysis.menu_locked : true
    spacing: Metrics.dp(10)
    topPadding: Metrics.dp(10)

    component MenuButton: VerticalIconButton {
        width: Metrics.dp(40)
        height: Metrics.dp(40)
    }

    Item {
        width: panel.width
        height: Metrics.dp(65)
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: Metrics.dp(30)
            MenuButton {
                objectName: "menu_add"
                icon: "card-plus-outline"; label_text: "Add"
                onReleased: panel.analysis.menu_import_preset()
            }
            MenuButton {
                objectName: "menu_save"
                icon: "monitor-share"; label_text: "Save"
                onReleased: panel.analysis.menu_save_preset()
            }
            MenuButton {
                objectName: "menu_manage"
                icon: "playlist-edit"; label_text: "Manage"
                onReleased: panel.analysis.menu_manage_presets()
            }
            MenuButton {
                objectName: "menu_lock"
                icon: panel.locked ? "lock" : "lock-open-variant"
                label_text: panel.locked ? "Locked" : "Unlocked"
                onReleased: panel.analysis.menu_toggle_lock()
            }
        }
    }
    EditRemoveDashboardSubpanel {
        objectName: "edit_row"
        visible: !panel.locked
        width: panel.width
        add_gauge_cb: function () { panel.analysis.menu_add_gauge() }
        edit_dashboard_cb: function () { panel.analysis.menu_page_settings() }
        remove_dashboard_cb: function () { panel.analysis.menu_remove_page() }
    }
    Rectangle {
        width: panel.width
        height: 1
        color: Qt.rgba(1, 1, 1, 0.2)
    }
    component HalfButton: ToolButton {
        id: half
        property string glyph_name: ""
        property string label: ""
        width: panel.width / 2
        height: Metrics.dp(48)
        contentItem: Row {
            spacing: Metrics.dp(8)
            Item { width: Math.max(0, (half.availableWidth - icon_label.width - text_label.width - Metrics.dp(8)) / 2); height: 1 }
            Label {
                id: icon_label
                anchors.verticalCenter: parent.verticalCenter
                font.family: MdIcons.family
                font.pixelSize: Metrics.dp(22)
                text: MdIcons.glyph(half.glyph_name)
            }
            Label {
                id: text_label
                anchors.verticalCenter: parent.verticalCenter
                text: half.label
            }
        }
    }
    Row {
        width: panel.width
        HalfButton {
            objectName: "menu_sessions"
            glyph_name: "format-list-bulleted"
            label: "Sessions"
            onClicked: panel.analysis.open_session_manager("")
        }
        HalfButton {
            objectName: "menu_import_log"
            glyph_name: "text-box-plus-outline"
            label: "Import Log"
            onClicked: panel.analysis.open_session_manager("import")
        }
    }
}

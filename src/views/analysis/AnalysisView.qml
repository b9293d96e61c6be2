import QtQuick
import QtQuick.Controls.Material
import Velquist

// The analysis screen: the page carousel, the gear and lock button, the arrows, the lap playback bar
// along the bottom and the laps fly-in on the right edge.
AnalysisViewBase {
    id: screen
    carousel: carousel
    playback: playback_bar
    flyin: laps_flyin
    lock_combo: combo
    // The controls that lie over the pages: the gauges keep their read-outs clear of them.
    property list<Item> page_covers: [combo, previous_arrow, next_arrow]

    onShow_help: function(key) { HelpInfo.help_popup(key, screen, "right_mid") }

    // While the bar is expanded the pages end above it; in a narrow window the arrows ride above it too.
    readonly property real bar_space: playback_bar.bar_visible ? playback_bar.height : 0
    readonly property real arrow_bottom: Metrics.dp(15) + (playback_bar.bar_visible && playback_bar.layout_mode !== 0 ? playback_bar.height : 0)

    Rectangle {
        anchors.fill: parent
        color: Qt.lighter(KitTheme.background_color, 2.0)
    }

    Item {
        id: pages_container
        anchors.fill: parent
        anchors.bottomMargin: screen.bar_space
        // The laps panel's handle stays over the right edge: no page lies under it, where a chart's
        // read-out would be cut.
        anchors.rightMargin: laps_flyin.controller.handle_width
        AnalysisCarousel {
            id: carousel
            objectName: "carousel"
            anchors.fill: parent
        }
    }

    PreferencesLockComboButton {
        id: combo
        objectName: "lock_combo"
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.margins: Metrics.dp(20)
        locked: screen.locked
        onOn_preferences: screen.open_preferences()
        onOn_toggle_lock: screen.toggle_lock()
    }

    component ArrowButton: IconButton {
        width: Metrics.dp(45)
        height: Metrics.dp(45)
        color: down ? KitTheme.accent_color : "white"
    }
    ArrowButton {
        id: previous_arrow
        objectName: "previous_page"
        x: Metrics.dp(15)
        y: screen.height - screen.arrow_bottom - height
        text: "\uf0d9"
        onClicked: screen.previous_page()
    }
    ArrowButton {
        id: next_arrow
        objectName: "next_page"
        x: screen.width - Metrics.dp(15) - width - Metrics.dp(20)
        y: screen.height - screen.arrow_bottom - height
        text: "\uf0da"
        onClicked: screen.next_page()
    }

    DataPlaybackControl {
        id: playback_bar
        objectName: "playback"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }

    FlyinPanel {
        id: laps_flyin
        objectName: "laps_flyin"
        width: Metrics.dp(200)
        height: parent.height
        Column {
            SessionListView {
                objectName: "session_list"
                width: parent.width
                height: laps_flyin.height * 0.9
                model: screen.session_list
            }
            Item {
                width: parent.width
                height: Metrics.dp(40)
                ToolButton {
                    objectName: "add_session"
                    anchors.centerIn: parent
                    font.family: MdIcons.family
                    font.pixelSize: Metrics.sp(40)
                    text: MdIcons.glyph("plus-circle")
                    onClicked: screen.open_session_manager("")
                }
            }
        }
        Rectangle {
            color: KitTheme.accent_color
            height: Metrics.dp(100)
            Label {
                anchors.centerIn: parent
                text: "Laps"
                rotation: 90
            }
        }
    }

    // ---- the customisation menu (gear) ----
    onOpen_preferences: {
        screen.prepare_menu()
        menu.forced_height = Metrics.dp(screen.menu_height)
        menu.open()
    }
    FixedMDDropdownMenu {
        id: menu
        objectName: "analysis_menu"
        caller: combo
        width_mult: 5
        border_margin: Metrics.dp(10)
        contentItem: AnalysisScreenButtonsPanel {
            objectName: "analysis_menu_panel"
            analysis: screen
        }
    }
    Connections {
        target: screen
        function onMenuChanged() { menu.forced_height = Metrics.dp(screen.menu_height) }
        function onClose_menu_requested() { menu.dismiss() }
        function onConfirm_remove_page_requested() {
            AlertView.confirm_popup("Confirm", "Remove page?", function (ok) { if (ok) screen.remove_current_page() })
        }
        function onPage_settings_requested() { screen._open_page_settings() }
        function onPreset_dialog_requested(action) { screen._open_preset_dialog(action) }
        function onPreset_error(title, text) { AlertView.ok_popup(title, text) }
        function onSession_manager_opened(manager) { screen._open_session_manager(manager) }
        function onSession_manager_buttons_removed() { if (screen._manager_dialog) screen._manager_dialog.clear_buttons() }
        function onSession_manager_close_requested() { screen._close_session_manager() }
        function onEdit_session_opened(editor) { screen._open_edit_dialog(editor) }
        function onEdit_session_buttons_removed() { if (screen._edit_dialog) screen._edit_dialog.clear_buttons() }
        function onEdit_session_buttons_restored() { if (screen._edit_dialog) screen._edit_dialog.buttons = screen._edit_buttons() }
        function onEdit_session_close_requested() {
            if (screen._edit_dialog) screen._edit_dialog.dismiss()
            screen._edit_dialog = null
        }
        function onExport_chooser_opened(manager) { screen._open_export_chooser(manager) }
        function onExport_chooser_close_requested() { screen._close_export_chooser() }
        function onExport_host_requested(manager) { screen._export_host(manager) }
        function onRecalculate_opened(view) { screen._open_recalculate(view) }
        function onRecalculate_buttons(state) { screen._recalculate_buttons(state) }
        function onRecalculate_close_requested() {
            if (screen._recalculate_dialog) screen._recalculate_dialog.dismiss()
            screen._recalculate_dialog = null
        }
    }

    // ---- the page settings dialog, built once ----
    function _open_page_settings() {
        const values = screen.page_settings()
        if (values.name === undefined)
            return
        const form = settings_form_component.createObject(null)
        form.dashboard_page_name = values.name
        form.dashboard_aspect_ratio = values.aspect_ratio
        AlertView.dialog_popup("Dashboard Page Settings", form, [
            ["CLOSE", function (d) { d.dismiss() }],
            ["SAVE", function (d) {
                screen.save_page_settings(form.dashboard_page_name, form.dashboard_aspect_ratio)
                d.dismiss()
            }]
        ], { size: [Metrics.dp(400), Metrics.dp(300)], default_button: "SAVE" })
    }
    Component { id: settings_form_component; DashboardPageSettings { objectName: "page_settings_form" } }

    // ---- page presets ----
    property var _preset_dialog: null
    function _open_preset_dialog(action) {
        const presets = screen.presets
        if (!presets)
            return
        const component = action === "import" ? preset_import_content : action === "save" ? preset_save_content : preset_manage_content
        const content = component.createObject(null)
        content.model = action === "import" ? presets.make_browser(content)
                      : action === "save" ? presets.make_save_view(content) : presets.make_manage_view(content)
        const title = action === "import" ? "Import Analysis Page" : action === "save" ? "Save Analysis Page" : "Manage Analysis Page"
        _preset_dialog = AlertView.dialog_popup(title, content, [
            ["CLOSE", function (d) { screen._close_preset_dialog() }]
        ], { size: [Metrics.dp(500), Metrics.dp(600)] })
    }
    function _close_preset_dialog() {
        if (_preset_dialog)
            _preset_dialog.dismiss()
        _preset_dialog = null
        if (screen.presets)
            screen.presets.release_views()
    }
    Connections {
        target: screen.presets
        ignoreUnknownSignals: true
        function onClose_dialog_requested() { screen._close_preset_dialog() }
    }
    Component { id: preset_import_content; PresetBrowserPanel { objectName: "preset_browser" } }
    Component { id: preset_save_content; PresetSaveViewPanel { objectName: "preset_save" } }
    Component { id: preset_manage_content; PresetManageViewPanel { objectName: "preset_manage" } }

    // ---- the session manager ----
    property var _manager_dialog: null
    function _open_session_manager(manager) {
        // One manager at a time: a new one replaces the shown one.
        if (_manager_dialog)
            _manager_dialog.dismiss()
        const content = manager_content.createObject(null, { model: manager })
        _manager_dialog = AlertView.dialog_popup("", content, [
            ["CLOSE", function (d) { screen._close_session_manager() }]
        ], { size: [Metrics.dp(500), Metrics.dp(600)] })
    }
    function _close_session_manager() {
        if (_manager_dialog)
            _manager_dialog.dismiss()
        _manager_dialog = null
        screen.session_manager_closed()
    }
    // However the manager closed (CLOSE, Escape, the screen left), the screen lets it go once it is gone.
    Connections {
        target: screen._manager_dialog
        ignoreUnknownSignals: true
        function onClosed() {
            screen._manager_dialog = null
            screen.session_manager_closed()
        }
    }
    Component { id: manager_content; AddStreamViewPanel { objectName: "session_manager" } }

    // ---- the export chooser "Choose a location to export" ----
    property var _export_dialog: null
    // Kept while the screen lives (the screen owns it; each chooser dialog only shows it): the browser's,
    // the upload's and the local export's dialogs hang on it.
    property var _export_content: null
    function _export_host(manager) {
        if (!_export_content || _export_content.manager !== manager) {
            if (_export_content)
                _export_content.destroy()
            _export_content = export_content.createObject(screen, { manager: manager, visible: false })
        }
        _export_content.visible = true
        return _export_content
    }
    function _open_export_chooser(manager) {
        if (_export_dialog)
            _export_dialog.dismiss()
        _export_dialog = AlertView.dialog_popup("Choose a location to export", _export_host(manager), [
            ["CLOSE", function (d) { screen._close_export_chooser() }]
        ], { size: [Metrics.dp(500), Metrics.dp(350)] })
        _export_dialog.objectName = "export_chooser_dialog"
    }
    function _close_export_chooser() {
        if (_export_dialog)
            _export_dialog.dismiss()
        _export_dialog = null
    }
    Component { id: export_content; ExportSessionChooser { objectName: "export_chooser" } }

    // ---- the session editor ----
    property var _edit_dialog: null
    function _edit_buttons() {
        return [["CANCEL", function (d) { screen.cancel_session_edit() }],
                ["SAVE", function (d) { screen.save_session_edit() }]]
    }
    function _open_edit_dialog(editor) {
        const content = editor_content.createObject(null, { model: editor })
        _edit_dialog = AlertView.dialog_popup("Edit Session", content, _edit_buttons(),
                                             { size: [Metrics.dp(500), Metrics.dp(600)], default_button: "SAVE" })
    }
    Component { id: editor_content; SessionEditorPanel { objectName: "session_editor" } }

    // ---- the lap recalculation ----
    property var _recalculate_dialog: null
    function _open_recalculate(view) {
        const content = recalculate_content.createObject(null, { model: view })
        _recalculate_dialog = AlertView.dialog_popup("Recalculate Laps", content, [], { size: [Metrics.dp(650), Metrics.dp(500)] })
    }
    function _recalculate_buttons(state) {
        if (!_recalculate_dialog)
            return
        const close = function (d) { screen.close_recalculation() }
        _recalculate_dialog.clear_buttons()
        if (state === "recalculate")
            _recalculate_dialog.buttons = [["CANCEL", close], ["RECALCULATE", function (d) { screen.start_recalculation() }]]
        else
            _recalculate_dialog.buttons = [[state === "ok" ? "OK" : "CLOSE", close]]
    }
    Component { id: recalculate_content; RecalculateLapsPanel { objectName: "recalculate_laps" } }
}

import QtQuick
import QtQuick.Controls
import Velquist

// What the dashboard's gear opens, made on first use and kept: the customisation menu, the page settings
// dialog, the preset dialogs ("Import Dashboard", "Save Dashboard", "Manage Dashboard presets") and the
// preferences dialog. The logic is `customization`'s; this layer only opens and closes what it asks for.
Item {
    id: host
    property DashboardCustomization customization: null
    // The gear: the menu opens from it.
    property Item caller: null
    readonly property var menu: menu_loader.item
    property var preset_dialog: null
    property string preset_action: ""
    property var preferences_dialog: null

    Loader {
        id: menu_loader
        active: false
        sourceComponent: DashboardCustomizationMenu {
            objectName: "dashboard_menu"
            caller: host.caller
            customization: host.customization
        }
    }

    // ---- page settings: one dialog, kept ----
    ResponsiveDialog {
        id: page_settings_dialog
        objectName: "page_settings_dialog"
        parent: Overlay.overlay
        title: "Dashboard Page Settings"
        size: [Metrics.dp(400), Metrics.dp(300)]
        size_hint: null
        content: DashboardPageSettings { id: page_settings_form; objectName: "page_settings_form" }
        default_button: "SAVE"
        buttons: [["CLOSE", function () { page_settings_dialog.dismiss() }],
                  ["SAVE", function () {
                      host.customization.save_page_settings(page_settings_form.dashboard_page_name,
                                                             page_settings_form.dashboard_aspect_ratio)
                  }]]
    }

    // ---- preset dialogs ----
    function open_preset_dialog(action) {
        close_preset_dialog()
        const presets = customization.presets
        const component = action === "import" ? import_content : action === "save" ? save_content : manage_content
        const content = component.createObject(null)
        content.model = action === "import" ? presets.make_browser(content)
                      : action === "save" ? presets.make_save_view(content) : presets.make_manage_view(content)
        const title = action === "import" ? "Import Dashboard" : action === "save" ? "Save Dashboard"
                                          : "Manage Dashboard presets"
        preset_action = action
        preset_dialog = AlertView.dialog_popup(title, content, [["CLOSE", function (d) { host.close_preset_dialog() }]],
                                               { size: [Metrics.dp(500), Metrics.dp(600)] })
        customization.dialog_opened(action, content.model)
    }
    function close_preset_dialog() {
        if (preset_dialog)
            preset_dialog.dismiss()
        preset_dialog = null
        if (preset_action !== "")
            customization.dialog_closed(preset_action)
        preset_action = ""
    }
    Connections {
        target: host.preset_dialog
        ignoreUnknownSignals: true
        function onClosed() { host.close_preset_dialog() }
    }
    Component { id: import_content; PresetBrowserPanel { objectName: "preset_browser" } }
    Component { id: save_content; PresetSaveViewPanel { objectName: "preset_save" } }
    Component { id: manage_content; PresetManageViewPanel { objectName: "preset_manage" } }

    Connections {
        target: host.customization ? host.customization.presets : null
        function onDialog_requested(action) { host.open_preset_dialog(action) }
        function onClose_dialog_requested() { host.close_preset_dialog() }
    }

    // ---- preferences ----
    Component {
        id: preferences_content
        DashboardPreferences { objectName: "dashboard_preferences" }
    }
    Connections {
        target: host.preferences_dialog
        ignoreUnknownSignals: true
        // However it closed, the changes are applied once.
        function onClosed() {
            host.preferences_dialog = null
            if (host.customization)
                host.customization.close_preferences()
        }
    }

    Connections {
        target: host.customization
        function onOpen_menu_requested() {
            menu_loader.active = true
            menu_loader.item.open()
        }
        function onClose_menu_requested() {
            if (menu_loader.item)
                menu_loader.item.dismiss()
        }
        function onPage_settings_requested(name, ratio) {
            page_settings_form.dashboard_page_name = name
            page_settings_form.dashboard_aspect_ratio = ratio
            page_settings_dialog.open()
        }
        function onClose_page_settings_requested() { page_settings_dialog.dismiss() }
        function onPreferences_requested() {
            const content = preferences_content.createObject(null, { model: host.customization.preferences })
            host.preferences_dialog = AlertView.dialog_popup(" ", content,
                [["CLOSE", function (d) { host.customization.close_preferences() }]],
                { size: [Metrics.dp(500), Metrics.dp(600)] })
            host.customization.preferences_shown(host.preferences_dialog)
        }
        function onClose_preferences_requested() {
            if (host.preferences_dialog)
                host.preferences_dialog.dismiss()
            host.preferences_dialog = null
        }
    }
}

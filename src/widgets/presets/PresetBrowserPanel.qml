// The preset browser panel over PresetBrowserView: the tabs "System", "Yours" and "Shared"; choosing a row opens
// its detail with IMPORT; rate and report requests open the rating dialog and the report menu.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Velquist

Item {
    id: browser
    property PresetBrowserView model: null

    RatingDialogs { id: ratingDialogs; ratings: browser.model ? browser.model.ratings : null }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: Metrics.dp(10)
        spacing: 0
        TabBar {
            id: bar
            objectName: "browser_tabs"
            Layout.fillWidth: true
            TabButton { text: "System" }
            TabButton { text: "Yours" }
            TabButton { text: "Shared" }
            onCurrentIndexChanged: {
                if (!browser.model)
                    return
                if (currentIndex === 1) browser.model.yours_view.on_show()
                if (currentIndex === 2) browser.model.shared_view.on_show()
            }
        }
        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: bar.currentIndex
            SystemPresetsList {
                objectName: "browser_system"
                presets_view: browser.model ? browser.model.system_view : null
                on_row: function (id) { browser.open_detail(browser.model.system_detail(id)) }
            }
            CloudPresetsListView {
                objectName: "browser_yours"
                model: browser.model ? browser.model.yours_view : null
                onRow_selected: (i) => browser.open_detail(browser.model.cloud_detail(model, i))
                onRate_requested: (i) => model.request_rate(i)
                onReport_requested: (button, i) => model.request_report(button, i)
            }
            CloudPresetsListView {
                objectName: "browser_shared"
                model: browser.model ? browser.model.shared_view : null
                onRow_selected: (i) => browser.open_detail(browser.model.cloud_detail(model, i))
                onRate_requested: (i) => model.request_rate(i)
                onReport_requested: (button, i) => model.request_report(button, i)
            }
        }
    }

    property var _detail_dialog: null
    Component {
        id: detailComponent
        PresetDetailView {}
    }

    function open_detail(detail) {
        if (!detail)
            return
        const content = detailComponent.createObject(null, { detail: detail })
        content.rate_requested.connect(function () {
            if (content.other) browser.model.rate_requested(detail.preset.preset_id)
        })
        content.report_requested.connect(function (button) {
            if (content.other) browser.model.report_requested(button, detail.preset.preset_id, detail.preset.title)
        })
        _detail_dialog = AlertView.dialog_popup(detail.preset.title || "", content, [
            ["CANCEL", function (d) { d.dismiss() }],
            ["IMPORT", function (d) { d.dismiss(); browser.model.import_preset(detail) }]
        ], { size: [Metrics.dp(500), Metrics.dp(600)] })
    }

    FixedMDDropdownMenu {
        id: reportMenu
        objectName: "report_menu"
        width_mult: 2.5
        position: "auto"
        property string preset_id: ""
        property string preset_name: ""
        items: [{
            viewclass: "IconListItem",
            icon: "flag",
            text: "Report preset",
            text_color: "#F44336",
            height: Metrics.dp(45),
            on_release: function () {
                reportMenu.dismiss()
                ratingDialogs.report_dialog("presets", reportMenu.preset_id, reportMenu.preset_name, null)
            }
        }]
    }

    Connections {
        target: browser.model
        function onRate_requested(preset_id) { ratingDialogs.rating_selector_dialog("presets", preset_id, null) }
        function onReport_requested(button, preset_id, preset_name) {
            reportMenu.caller = button
            reportMenu.preset_id = preset_id
            reportMenu.preset_name = preset_name
            reportMenu.open()
        }
    }
}

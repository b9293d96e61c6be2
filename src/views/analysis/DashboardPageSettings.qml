import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquist

// The page settings form: the page's name and its aspect ratio, chosen from a dropdown menu. The name has
// the keyboard when the dialog opens, and Enter in it answers as SAVE does.
DashboardPageSettingsBase {
    id: form
    readonly property Item focus_item: name_field
    signal submitted()
    implicitHeight: column.implicitHeight + 2 * Metrics.dp(10)
    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: Metrics.dp(10)
        spacing: Metrics.dp(30)
        TextField {
            id: name_field
            objectName: "dashboard_name_field"
            Layout.fillWidth: true
            placeholderText: "Dashboard Name"
            FieldLimit { field: name_field; max_length: 25 }
            text: form.dashboard_page_name
            onTextEdited: form.dashboard_page_name = text
            Keys.onReturnPressed: form.submitted()
            Keys.onEnterPressed: form.submitted()
        }
        RowLayout {
            Layout.fillWidth: true
            FitLabel {
                objectName: "aspect_ratio_label"
                Layout.preferredWidth: column.width / 4
                horizontalAlignment: Text.AlignLeft
                font.family: "Roboto"
                font.weight: Font.Light
                font.pixelSize: Metrics.sp(20)
                text: "Aspect ratio:"
            }
            ItemDelegate {
                id: dropdown
                objectName: "aspect_ratio_dropdown"
                Layout.fillWidth: true
                font.pixelSize: Metrics.dp(15)
                text: form.aspect_ratio_display_name
                onClicked: menu.open_menu()
            }
        }
    }
    FixedMDDropdownMenu {
        id: menu
        objectName: "aspect_ratio_menu"
        caller: dropdown
        position: "center"
        width_mult: 2.5
        background_color: ColorScheme.darkBackground
        function open_menu() {
            if (items.length === 0) {
                const names = form.ratio_display_names
                const list = []
                for (let i = 0; i < names.length; ++i) {
                    const index = i
                    list.push({ viewclass: "OneLineListItem", text: names[i], height: Metrics.dp(45),
                                on_release: function () { form.choose_ratio(index); menu.dismiss() } })
                }
                items = list
            }
            open()
        }
    }
}

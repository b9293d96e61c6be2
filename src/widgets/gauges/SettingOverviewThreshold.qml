// "warn_alert_editor": warning and alert levels and the inverted switch, edited in "Customize Thresholds".
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquist

SettingsPanelRow {
    id: row
    property var _dialog: null

    function open_editor() {
        const t = GaugeSettingItems.parse_thresholds(row.value)
        const content = editorComponent.createObject(null, { warn: t.warn, alert: t.alert, inverted: t.inverted })
        _dialog = AlertView.editor_popup("Customize Thresholds", content, function (ok) {
            if (ok)
                row.panel.set_value(row.row, GaugeSettingItems.thresholds_text(content.warn_field.value,
                                                                              content.alert_field.value,
                                                                              content.inverted_box.checked))
            if (row._dialog)
                row._dialog.dismiss()
            row._dialog = null
        })
        return _dialog
    }

    SettingItemLabel {
        anchors.fill: parent
        text: GaugeSettingItems.thresholds_label(row.value)
        onReleased: row.open_editor()
    }

    Component {
        id: editorComponent
        GridLayout {
            property real warn: 0
            property real alert: 0
            property bool inverted: false
            property alias warn_field: warnField
            property alias alert_field: alertField
            property alias inverted_box: invertedBox
            columns: 2
            Label { text: "Warning" }
            SpinValueField { id: warnField; objectName: "warn_field"; min_value: 0; max_value: 1000; value: parent.warn }
            Label { text: "Alert" }
            SpinValueField { id: alertField; objectName: "alert_field"; min_value: 0; max_value: 1000; value: parent.alert }
            Label { text: "Inverted Scaling" }
            CheckBox { id: invertedBox; objectName: "inverted_box"; checked: parent.inverted }
        }
    }
}

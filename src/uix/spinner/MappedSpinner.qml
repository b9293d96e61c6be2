// The drop-down choice of the configuration editors: shows display texts and hands back the values they
// stand for. value(v) is emitted on every change of the shown text (v undefined for a text outside the
// map). Its width is fixed to the longest text plus 20 dp, at least 120 dp.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

FitComboBox {
    id: spinner

    signal value(var value)

    readonly property alias model_: mapping
    property alias value_map: mapping.value_map
    readonly property alias values: mapping.values
    readonly property alias defaultValue: mapping.defaultValue
    readonly property alias minimum_width: mapping.minimum_width
    property alias text: mapping.text

    function setValueMap(valueMap, defaultValue, sort_key) { mapping.setValueMap(valueMap, defaultValue, sort_key) }
    function setFromValue(v) { mapping.setFromValue(v) }
    function getValueFromKey(t) { return mapping.getValueFromKey(t) }
    function getSelectedValue() { return mapping.getSelectedValue() }

    MappedSpinnerModel {
        id: mapping
        font: spinner.font
        onValue: function (v) { spinner.value(v) }
    }

    width: mapping.minimum_width
    implicitWidth: mapping.minimum_width
    model: mapping.values
    displayText: mapping.text
    currentIndex: mapping.values.indexOf(mapping.text)
    onActivated: function (index) { mapping.text = mapping.values[index] }
}

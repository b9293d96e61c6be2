// A drop-down over a mapped-spinner model held elsewhere (a tab's model): shows its texts and hands
// the picked text back through picked(text).
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

FitComboBox {
    id: spinner
    property MappedSpinnerModel mapping: null
    signal picked(string text)

    model: mapping ? mapping.values : []
    displayText: mapping ? mapping.text : ""
    currentIndex: mapping ? mapping.values.indexOf(mapping.text) : -1
    onActivated: function (index) { if (mapping) spinner.picked(mapping.values[index]) }
}

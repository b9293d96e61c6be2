// "Formula" of the mapping dialog (CANFormulaMappingTab): Raw × multiplier ÷ divider + adder.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Velquist

RowLayout {
    id: page
    property CANFormulaMappingTab tab: null
    spacing: Metrics.dp(5)

    component SymbolLabel: Label {
        font.family: "Roboto"
        font.bold: true
        font.pixelSize: Math.max(1, 0.6 * Layout.preferredHeight)
        elide: Text.ElideNone
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        Layout.preferredHeight: Metrics.dp(50)
    }
    component LargeFloatField: FloatValueField {
        Layout.fillWidth: true
        Layout.preferredHeight: Metrics.dp(50)
        font.pixelSize: Math.max(1, 0.5 * Layout.preferredHeight)
    }

    Label { text: "Raw" }
    SymbolLabel { text: "\u00d7" }
    LargeFloatField {
        objectName: "multiplier"
        field_name: "Multiplier"
        text: page.tab ? page.tab.multiplier_text : ""
        onTextEdited: page.tab.set_multiplier_text(text)
    }
    SymbolLabel { text: "\u00f7" }
    LargeFloatField {
        objectName: "divider"
        field_name: "Divider"
        text: page.tab ? page.tab.divider_text : ""
        onTextEdited: page.tab.set_divider_text(text)
    }
    SymbolLabel { text: "+" }
    LargeFloatField {
        objectName: "adder"
        field_name: "Adder"
        text: page.tab ? page.tab.adder_text : ""
        onTextEdited: page.tab.set_adder_text(text)
    }
}

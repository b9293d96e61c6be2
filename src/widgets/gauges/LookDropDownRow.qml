// A look editor's drop-down row: a label a quarter of the row wide, then a field showing `value`; a
// release opens the menu of `choices` (built on first use and kept), centred on the field.
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Velquist

Item {
    id: row
    property string text: ""
    property string value: ""
    property var choices: []
    property real width_mult: 2
    readonly property alias field: field
    property var menu: null
    signal chosen(string choice)

    function open_menu() {
        if (!menu)
            menu = menu_component.createObject(row)
        menu.open()
        return menu
    }

    width: parent ? parent.width : 0
    height: Metrics.dp(45)

    Label {
        id: label
        width: row.width / 4
        height: row.height
        verticalAlignment: Text.AlignVCenter
        text: row.text
    }
    Button {
        id: field
        objectName: "dropdown_field"
        x: label.width
        width: row.width - label.width
        height: row.height
        flat: true
        text: Markup.as_written(row.value)
        onReleased: row.open_menu()
    }
    Component {
        id: menu_component
        FixedMDDropdownMenu {
            id: m
            caller: field
            width_mult: row.width_mult
            items: row.choices.map(function (c) {
                return {
                    viewclass: "OneLineListItem",
                    text: c,
                    height: Metrics.dp(45),
                    on_release: function () {
                        m.dismiss()
                        row.chosen(c)
                    }
                }
            })
        }
    }
}

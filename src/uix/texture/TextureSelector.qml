// The form row with which a gauge background texture is picked ("gradient image"): a circle at the right
// end shows the picked texture (a random gradient until one is picked); a release on the circle's strip
// opens a menu of sixteen textures. Editors read _get_encoded_texture() when selected_texture changes.
import QtQuick
import QtQuick.Controls
import Velquist

Label {
    id: root
    property alias selected_texture: model.selected_texture
    readonly property alias model: model
    readonly property alias menu: menu

    function _get_encoded_texture() { return model._get_encoded_texture() }
    function open_menu() {
        menu.open()
    }

    height: Metrics.dp(45)
    horizontalAlignment: Text.AlignLeft
    verticalAlignment: Text.AlignVCenter
    wrapMode: Text.Wrap
    rightPadding: Metrics.dp(50)

    TextureSelectorModel { id: model }

    TextureCircle {
        objectName: "preview_circle"
        x: root.width - Metrics.dp(45)
        y: root.height - Metrics.dp(40)
        width: Metrics.dp(35)
        height: Metrics.dp(35)
        texture: model.selected_texture ? model.selected_texture : model.preview_texture
    }

    MouseArea {
        anchors.fill: parent
        onReleased: (mouse) => {
            if (mouse.x > root.width - Metrics.dp(45) && mouse.x < root.width)
                root.open_menu()
        }
    }

    FixedMDDropdownMenu {
        id: menu
        objectName: "texture_menu"
        caller: root
        position: "center"
        width_mult: 1
        background_color: KitTheme.primary_dark
        items: model.textures.map(function (texture) {
            return {
                viewclass: "TextureIcon",
                texture: texture,
                height: Metrics.dp(45),
                on_release: function () {
                    menu.dismiss()
                    model.selected_texture = texture
                }
            }
        })
    }
}

// A row of the texture menu: the texture in a white circle as tall as the row less 10 dp, centred.
import QtQuick
import QtQuick.Controls
import Velquist

ItemDelegate {
    id: row
    property PixelTexture texture: null

    text: ""
    contentItem: Item {}
    TextureCircle {
        objectName: "texture_circle"
        anchors.centerIn: parent
        width: Math.max(0, row.height - Metrics.dp(10))
        height: width
        texture: row.texture
    }
}

import QtQuick
import Velquist

// The engine block: the engine picture in the colour of the highest alert level of its four sensors
// (grey while all are disabled), with two label groups headed by their icons.
VEngineWidgetBase {
    id: engine
    OverviewPicture {
        objectName: "engine_picture"
        anchors.fill: parent
        source: "v_engine.png"
        color: engine.heat_color
    }
    Column {
        objectName: "upper_group"
        width: engine.width * 0.8
        height: engine.height * 0.24
        x: (engine.width - width) / 2
        y: engine.height * (1 - 0.605) - height / 2
        Text {
            width: parent.width
            height: parent.height / 3
            horizontalAlignment: Text.AlignHCenter
            font.family: "Font Awesome 5 Free"
            font.styleName: "Solid"
            font.pixelSize: Math.max(1, height)
            color: "black"
            visible: engine.upper_enabled
            text: "\uf773"
        }
        EngineTemp { width: parent.width; height: parent.height / 3 }
        CoolantPress { width: parent.width; height: parent.height / 3 }
    }
    Column {
        objectName: "lower_group"
        width: engine.width * 0.8
        height: engine.height * 0.18
        x: (engine.width - width) / 2
        y: engine.height * (1 - 0.37) - height / 2
        Text {
            width: parent.width
            height: parent.height / 3
            horizontalAlignment: Text.AlignHCenter
            font.family: "Font Awesome 5 Free"
            font.styleName: "Solid"
            font.pixelSize: Math.max(1, height)
            color: "black"
            visible: engine.lower_enabled
            text: "\uf613"
        }
        OilTempIcon { width: parent.width; height: parent.height / 3 }
        OilPressIcon { width: parent.width; height: parent.height / 3 }
    }
}

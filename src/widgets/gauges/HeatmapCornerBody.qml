import QtQuick
import Velquist

// The parts of a wheel corner: tyre 0.8 and brake 0.2 of its width (the brake towards the car's centre),
// the tyre's zone labels, the brake label and the pressure over the tyre.
Item {
    id: body
    property HeatmapCornerBase corner: null
    readonly property bool on_left: corner ? corner.left_side : true

    Item {
        id: tirePart
        objectName: "tire_part"
        width: body.width * 0.8
        height: body.height
        x: body.on_left ? 0 : body.width * 0.2
        // The tyre's column: a spacer, the tyre and the slot for a single zone label (0.2 : 0.8 : 0.2).
        Item {
            id: tireColumn
            width: tirePart.width * 0.7
            height: tirePart.height * 0.7
            anchors.centerIn: parent
            TireHeatGauge {
                id: tire
                objectName: "tire_heat_gauge"
                y: tireColumn.height * 0.2 / 1.2
                width: tireColumn.width
                height: tireColumn.height * 0.8 / 1.2
            }
            TireHeatLabel {
                objectName: "single_zone_label"
                visible: body.corner && body.corner.tire_zones === 1
                y: tireColumn.height * 1.0 / 1.2
                width: tireColumn.width
                height: tireColumn.height * 0.2 / 1.2 * 0.75
                horizontalAlignment: Text.AlignHCenter
                text: body.corner && body.corner.zone_texts.length === 1 ? body.corner.zone_texts[0] : ""
                color: body.corner && body.corner.zone_colors.length === 1 ? body.corner.zone_colors[0] : "white"
            }
        }
        // One label per zone in a column on the outer side of the car.
        Column {
            id: zoneLabels
            objectName: "zone_labels"
            visible: body.corner && body.corner.tire_zones > 1
            width: tirePart.width * 0.5
            height: tirePart.height * 0.5
            anchors.verticalCenter: parent.verticalCenter
            x: body.on_left ? -width * 0.6 : tirePart.width - width * 0.4
            Repeater {
                model: body.corner && body.corner.tire_zones > 1 ? body.corner.tire_zones : 0
                TireHeatLabel {
                    required property int index
                    width: zoneLabels.width
                    height: zoneLabels.height * 0.6 / Math.max(1, body.corner.tire_zones)
                    horizontalAlignment: body.on_left ? Text.AlignRight : Text.AlignLeft
                    text: body.corner.zone_texts[index] || ""
                    color: body.corner.zone_colors[index] || "white"
                }
            }
        }
        TirePressureLabel {
            objectName: "pressure_label"
            corner: body.corner
            width: tirePart.width * 0.5
            height: body.height * 0.18
            x: body.width * (body.on_left ? 0.55 : 0.45) - tirePart.x - width / 2
            y: (body.height - height) / 2
        }
    }
    Item {
        id: brakePart
        width: body.width * 0.2
        height: body.height
        x: body.on_left ? body.width * 0.8 : 0
        BrakeHeatGauge {
            id: brake
            objectName: "brake_heat_gauge"
            width: brakePart.width
            height: tireColumn.height * 0.8 / 1.2
            anchors.verticalCenter: parent.verticalCenter
        }
        OverviewFieldLabel {
            objectName: "brake_label"
            height: body.height * 0.2
            width: body.width * 0.5
            font.pixelSize: Math.max(1, height * 0.3)
            anchors.top: brake.bottom
            x: body.on_left ? brakePart.width - width : 0
            horizontalAlignment: body.on_left ? Text.AlignRight : Text.AlignLeft
            text: body.corner ? body.corner.brake_text : ""
            color: "white"
        }
    }
    Component.onCompleted: {
        if (corner) {
            corner.tire = tire
            corner.brake = brake
        }
    }
}

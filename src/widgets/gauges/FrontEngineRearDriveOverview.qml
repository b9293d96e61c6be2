import QtQuick
import Velquist

// The car body with its sensor elements, drawn back to front; positions are centres as fractions of
// the body (measured from its bottom edge).
Item {
    id: car
    function cx(f, w) { return car.width * f - w / 2 }
    function cy(f, h) { return car.height * (1 - f) - h / 2 }

    FrontRearDifferential {
        width: car.width * 0.38; height: car.height * 0.38
        x: car.cx(0.5, width); y: car.cy(0.26, height)
    }
    DriverView {
        width: car.width * 0.33; height: car.height * 0.24
        x: car.cx(0.22, width); y: car.cy(0.5, height)
    }
    VEngineWidget {
        width: car.width * 0.56; height: car.height * 0.58
        x: car.cx(0.5, width); y: car.cy(0.85, height)
    }
    FrontRearTransmission {
        width: car.width * 0.28; height: car.height * 0.26
        x: car.cx(0.5, width); y: car.cy(0.63, height)
    }
    FuelLevel {
        width: car.width; height: car.height * 0.15
        x: car.cx(0.5, width); y: car.cy(0.08, height)
    }
}

import QtQuick
import Velquist

// The driver: the helmet (grey) with the heart-rate element over it.
Item {
    id: driver
    DriverHelmet {
        width: driver.width
        height: driver.height * 0.85
        anchors.centerIn: parent
    }
    Heartbeat {
        width: driver.width * 0.78
        height: driver.height * 0.78
        x: driver.width * 0.5 - width / 2
        y: driver.height * (1 - 0.35) - height / 2
    }
    DriverInfo {}
}

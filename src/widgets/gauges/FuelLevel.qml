import QtQuick
import Velquist

// The fuel level.
OverviewImageIcon { key: "fuel_level"; picture: "fuel_cell.png"; label_center: 0.3; label_height: 1.0; font_factor: 0.28 }

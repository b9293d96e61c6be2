import QtQuick
import Velquist

// The differential temperature.
OverviewImageIcon { key: "diff_temp"; picture: "front_rear_differential.png"; label_center: 0.46; label_height: 0.1; font_factor: 1.0 }

import QtQuick
import Velquist

// The transmission temperature.
OverviewImageIcon { key: "trans_temp"; picture: "front_rear_transmission.png"; label_center: 0.55; label_height: 0.2; font_factor: 0.7 }

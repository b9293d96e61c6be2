import QtQuick
import Velquist

// The driver's heart rate.
OverviewImageIcon { key: "heart_rate"; picture: "heart.png"; label_center: 0.55; label_height: 0.14; font_factor: 1.0 }

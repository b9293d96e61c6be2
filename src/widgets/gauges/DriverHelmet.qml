import QtQuick
import Velquist

// The helmet picture in grey.
OverviewPicture { source: "helmet.png"; color: Qt.rgba(0.5, 0.5, 0.5, 1) }

import QtQuick
import Velquist

// The oil_press sensor label of the engine block.
OverviewLabelIcon { key: "oil_press" }

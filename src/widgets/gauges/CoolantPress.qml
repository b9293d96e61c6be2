import QtQuick
import Velquist

// The coolant_press sensor label of the engine block.
OverviewLabelIcon { key: "coolant_press" }

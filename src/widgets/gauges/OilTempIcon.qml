import QtQuick
import Velquist

// The oil_temp sensor label of the engine block.
OverviewLabelIcon { key: "oil_temp" }

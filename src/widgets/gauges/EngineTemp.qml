import QtQuick
import Velquist

// The engine_temp sensor label of the engine block.
OverviewLabelIcon { key: "engine_temp" }

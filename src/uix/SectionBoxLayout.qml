import QtQuick
import Velquist

// A boxed form section on the dark translucent ground.
BoxLayout {
    padding: Metrics.dp(10)
    spacing: Metrics.dp(5)
    background: Rectangle { color: ColorScheme.darkBackgroundTranslucent }
}

#pragma once
// The linear gauge's visual editor: what it offers beside the shared editor machinery. Its menus, the
// orientation and movement direction rules, the central markers' offsets (which follow the screen's
// axes whatever the orientation), the bounds of the sliders that limit one another, the preview's size,
// and the simulated laps. The preview is a LinearGauge. GUI thread only.
#include "widgets/gauges/linear_gauge.h"

#include <QSizeF>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace velquist::linear_editor {

inline const QStringList GAUGE_ORIENTATIONS{QStringLiteral("horizontal"), QStringLiteral("vertical")};
inline const QStringList GAUGE_MOVEMENT_DIRECTIONS{QStringLiteral("left-to-right"), QStringLiteral("right-to-left"),
                                                   QStringLiteral("bottom-to-top"), QStringLiteral("top-to-bottom")};
inline const QStringList GAUGE_CHANNEL_ALERT_ELEMENTS{QStringLiteral("background"), QStringLiteral("needle"),
                                                      QStringLiteral("sweep")};
// Menu text -> the multiplier it writes, in menu order.
const std::vector<std::pair<QString, double>>& channel_multiplier_values();
// The menu's text of a multiplier; one the menu lacks (a hand-made preset) shows as "x" and the number.
QString multiplier_text(double multiplier);

// "left-to-right" for "horizontal", "bottom-to-top" otherwise.
QString default_movement_direction(const QString& orientation);
// The movement direction menu, rebuilt at each opening from the preview's orientation.
QStringList movement_directions(const QString& orientation);
// Choosing an orientation other than the current one first resets the movement direction to that
// orientation's default; choosing the current one changes nothing. False for an unknown orientation.
bool choose_orientation(LinearGauge& preview, const QString& orientation);

// The "offset x" and "offset y" rows of the central value (item 0) and the channel name (item 1). A
// vertical gauge is drawn turned by 90°, so there "offset x" moves the stored y (mirrored) and
// "offset y" the stored x; the other coordinate stays.
enum class OffsetAxis { X, Y };
double central_offset_shown(const LinearLook& look, int item, OffsetAxis axis);
void set_central_offset(LinearGauge& preview, int item, OffsetAxis axis, double shown);

// Slider rows whose upper bound follows other properties.
enum class BoundedRow {
  MajorTicksOffset,
  MajorTicksThickness,
  MajorTicksLength,
  MinorTicksCount,
  MinorTicksOffset,
  MinorTicksLength,
  NeedleOffset,
  SweepWidth,
  SweepOffset,
};
struct SliderBounds {
  double min = 0;
  double max = 0;
  bool operator==(const SliderBounds&) const = default;
};
// The row's range as the slider shows it (percentages × 100). An upper bound that the other values push
// below the lower one (a hand-made look) is raised to it, so the slider keeps a valid range.
SliderBounds slider_bounds(const LinearLook& look, int major_ticks_count, BoundedRow row);

// The preview's size for its area: full width and half the height when horizontal, half the width and
// the full height when vertical, each scaled by its slider.
QSizeF preview_size(QSizeF area, const QString& orientation, double scale_x = 1, double scale_y = 1);

// Rebuilds the preview's elements for count simulated laps (1..4), as the digital editor does.
void simulate_active_laps(LinearGauge& preview, int count);
// Hands the elements the test values of value, most recently added element first (only once the preview
// has a value formatter).
void simulate_value_update(LinearGauge& preview, double value);

}  // namespace velquist::linear_editor

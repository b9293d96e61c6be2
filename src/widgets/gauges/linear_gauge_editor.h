#pragma once
// The linear gauge's look editor and its "Settings" tab, on the shared look editor machinery: its menus,
// the orientation and movement direction rules, the central markers' offsets (which follow the screen's
// axes whatever the orientation), the bounds of the sliders that limit one another, the preview's size
// and the simulated laps. The editor's preview is a LinearGauge it owns (linear_gauge_preview);
// LinearGaugeEditor.qml lays out the sections, the preview and the test rows. GUI thread only.
#include "widgets/gauges/digital_gauge_editor.h"
#include "widgets/gauges/gauge_look_editor.h"
#include "widgets/gauges/linear_gauge.h"

#include <QVariantMap>

#include <QSizeF>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace velquist {
namespace linear_editor {

inline const QStringList GAUGE_ORIENTATIONS{QStringLiteral("horizontal"), QStringLiteral("vertical")};
inline const QStringList GAUGE_MOVEMENT_DIRECTIONS{QStringLiteral("left-to-right"), QStringLiteral("right-to-left"),
                                                   QStringLiteral("bottom-to-top"), QStringLiteral("top-to-bottom")};
inline const QStringList GAUGE_CHANNEL_ALERT_ELEMENTS{QStringLiteral("background"), QStringLiteral("needle"),
                                                      QStringLiteral("sweep")};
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

}  // namespace linear_editor

// The linear kind: names and the 40 keys of its look map.
const GaugeLookKind& linear_look_kind();

// The linear gauge's look editor. Its preview is a LinearGauge it owns (linear_gauge_preview);
// LinearGaugeEditor.qml lays out the sections, the preview and the test rows.
class LinearGaugeEditor : public BaseGaugeEditor {
  Q_OBJECT
  QML_NAMED_ELEMENT(LinearGaugeEditorBase)
  // Each bounded slider's [min, max] by control name (major_offset, major_thickness, major_length,
  // minor_count, minor_offset, minor_length, needle_offset, sweep_width, sweep_offset).
  Q_PROPERTY(QVariantMap ranges READ ranges NOTIFY lookChanged)
  Q_PROPERTY(QStringList orientations READ orientations CONSTANT)
  // The movement directions of the preview's current orientation.
  Q_PROPERTY(QStringList movement_directions READ movement_directions NOTIFY lookChanged)
  Q_PROPERTY(QStringList multiplier_texts READ multiplier_texts CONSTANT)
  Q_PROPERTY(QString multiplier_text READ multiplier_text NOTIFY lookChanged)
  Q_PROPERTY(QStringList grouping_texts READ grouping_texts CONSTANT)
  Q_PROPERTY(QString grouping_text READ grouping_text NOTIFY lookChanged)
  Q_PROPERTY(QStringList alert_elements READ alert_elements CONSTANT)
  // What the two guarded switches show.
  Q_PROPERTY(bool minor_ticks_switch READ minor_ticks_switch NOTIFY lookChanged)
  Q_PROPERTY(bool unit_switch READ unit_switch NOTIFY lookChanged)
  // The central markers' offset rows as shown: value_x, value_y, name_x, name_y.
  Q_PROPERTY(QVariantMap central_offsets READ central_offsets NOTIFY lookChanged)

 public:
  explicit LinearGaugeEditor(QQuickItem* parent = nullptr);

  LinearGauge* linear_preview() const { return preview_; }
  BaseGauge* preview() const override;
  Json preview_look() const override { return preview_->look_properties(); }
  void load_preview_look(const Json& map) override { preview_->load_visual_settings(map); }
  bool preview_legacy_mode() const override { return preview_->legacy_mode(); }
  void set_preview_legacy_mode(bool legacy) override;
  Json legacy_mode_visual_settings() const override { return preview_->legacy_mode_visual_settings(); }
  void apply_channel_meta(const ChannelMeta& meta) override;

  double test_min() const override { return preview_->min_channel_value(); }
  double test_max() const override { return preview_->max_channel_value(); }
  void set_test_range(double min, double max) override;
  void _simulate_active_laps(int count) override;

  QVariantMap ranges() const;
  QStringList orientations() const { return linear_editor::GAUGE_ORIENTATIONS; }
  QStringList movement_directions() const;
  QStringList multiplier_texts() const;
  QString multiplier_text() const;
  QStringList grouping_texts() const { return digital_editor::grouping_layout_texts(); }
  QString grouping_text() const { return digital_editor::grouping_layout_text(preview_->look().gauge_grouping_layout); }
  QStringList alert_elements() const { return linear_editor::GAUGE_CHANNEL_ALERT_ELEMENTS; }
  bool minor_ticks_switch() const;
  bool unit_switch() const;
  QVariantMap central_offsets() const;

  Q_INVOKABLE void choose_orientation(const QString& orientation);
  Q_INVOKABLE void choose_movement_direction(const QString& direction);
  Q_INVOKABLE void choose_multiplier(const QString& text);
  Q_INVOKABLE void choose_grouping(const QString& text);
  Q_INVOKABLE void choose_alert_element(const QString& text);
  // "offset x" / "offset y" (axis "x" or "y") of the central value (item 0) or the name (item 1).
  Q_INVOKABLE void set_central_offset(int item, const QString& axis, double shown);
  // The needle's switch: on brings the default needle picture back, off empties it.
  Q_INVOKABLE void set_show_needle(bool on);
  // The guarded switches; false (with the toast) when the touch is refused.
  Q_INVOKABLE bool touch_minor_ticks_switch(bool on);
  Q_INVOKABLE bool touch_unit_switch(bool on);

 protected:
  void apply_test_value(double value) override;
  QString preview_font_name() const override;
  void set_preview_font_name(const QString& name) override;

 private:
  LinearGauge* preview_;
};

class LinearGaugeCustomizationView : public GaugeLookCustomizationView {
  Q_OBJECT
  QML_NAMED_ELEMENT(LinearGaugeCustomizationViewBase)

 public:
  explicit LinearGaugeCustomizationView(QQuickItem* parent = nullptr);
};

}  // namespace velquist

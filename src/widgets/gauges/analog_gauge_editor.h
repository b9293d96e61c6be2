#pragma once
// The analog gauge's look editor and its "Settings" tab. The editor's preview is an AnalogGauge it owns
// (analog_gauge_preview); AnalogGaugeEditor.qml lays out the sections, the preview and the test rows.
// GUI thread only.
#include "widgets/gauges/analog_gauge.h"
#include "widgets/gauges/gauge_look_editor.h"

#include <QStringList>
#include <QVariantMap>

namespace velquist {

// The analog kind: names and the 38 keys of its look map.
const GaugeLookKind& analog_look_kind();

class AnalogGaugeEditor : public BaseGaugeEditor {
  Q_OBJECT
  QML_NAMED_ELEMENT(AnalogGaugeEditorBase)
  // Each slider's [min, max] by control name (angle_start, angle_end, extra_angle, major_offset,
  // major_length, label_offset, minor_count, minor_offset, minor_length).
  Q_PROPERTY(QVariantMap ranges READ ranges NOTIFY lookChanged)
  Q_PROPERTY(QStringList multiplier_texts READ multiplier_texts CONSTANT)
  Q_PROPERTY(QStringList alert_elements READ alert_elements CONSTANT)
  Q_PROPERTY(QString multiplier_text READ multiplier_text NOTIFY lookChanged)
  // What the two guarded switches show.
  Q_PROPERTY(bool minor_ticks_switch READ minor_ticks_switch NOTIFY lookChanged)
  Q_PROPERTY(bool unit_switch READ unit_switch NOTIFY lookChanged)

 public:
  static const std::vector<std::pair<QString, int>>& CHANNEL_MULTIPLIER_VALUES();
  static const QStringList& GAUGE_CHANNEL_ALERT_ELEMENTS();
  static inline const QString MINOR_TICKS_MESSAGE = QStringLiteral("To display 'minor ticks' you need to enable 'major ticks'");
  static inline const QString UNIT_MESSAGE = QStringLiteral("The channel name needs to be enabled to display the unit");

  explicit AnalogGaugeEditor(QQuickItem* parent = nullptr);

  AnalogGauge* analog_preview() const { return preview_; }
  BaseGauge* preview() const override { return preview_; }
  Json preview_look() const override;
  void load_preview_look(const Json& map) override;
  bool preview_legacy_mode() const override;
  void set_preview_legacy_mode(bool legacy) override;
  Json legacy_mode_visual_settings() const override;
  void apply_channel_meta(const ChannelMeta& meta) override;

  double test_min() const override;
  double test_max() const override;
  void set_test_range(double min, double max) override;
  QString test_value_text() const override;
  void _simulate_active_laps(int count) override;

  QVariantMap ranges() const;
  QStringList multiplier_texts() const;
  QStringList alert_elements() const { return GAUGE_CHANNEL_ALERT_ELEMENTS(); }
  QString multiplier_text() const;
  bool minor_ticks_switch() const;
  bool unit_switch() const;

  // "angle start" / "angle end" (which: "start" or "end"): a value outside the row's range is adjusted
  // into it with the row's toast; the whole number is written when it differs.
  Q_INVOKABLE void set_angle(const QString& which, double value);
  // The toast of a typed angle the row's control adjusted to `value`.
  Q_INVOKABLE void angle_adjusted(const QString& which, double value);
  // The guarded switches; false (with the toast) when the touch is refused.
  Q_INVOKABLE bool touch_minor_ticks_switch(bool on);
  Q_INVOKABLE bool touch_unit_switch(bool on);
  Q_INVOKABLE void choose_multiplier(const QString& text);
  Q_INVOKABLE void choose_alert_element(const QString& text);

 protected:
  void before_save_callback() override;
  void after_look_loaded() override;
  void apply_test_value(double value) override;
  QString preview_font_name() const override;
  void set_preview_font_name(const QString& name) override;

 private:
  QVariantList range_of(const QString& control) const;
  AnalogGauge* preview_;
};

class AnalogGaugeCustomizationView : public GaugeLookCustomizationView {
  Q_OBJECT
  QML_NAMED_ELEMENT(AnalogGaugeCustomizationViewBase)

 public:
  explicit AnalogGaugeCustomizationView(QQuickItem* parent = nullptr);
};

}  // namespace velquist

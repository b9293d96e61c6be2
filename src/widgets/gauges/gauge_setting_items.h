#pragma once
// The custom settings-panel items of the gauge settings tabs: thresholds ("warn_alert_editor"), a whole
// number ("spin_editor") and a channel override map ("channel_override_editor"). Each row shows its value
// as a label and opens an editor on release; the texts they read and write are worked out here, and a
// value that does not parse starts its editor from neutral values. GUI thread only.
#include "util/json.h"
#include "widgets/gauges/channel_preferences.h"

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace velquist {

class GaugeSettingItems : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  // Thresholds: {warn, alert, inverted} of the text (0, 0, false when it is no such JSON object).
  Q_INVOKABLE static QVariantMap parse_thresholds(const QString& value);
  // "210,230 " and " (Inverted)" after it when inverted.
  Q_INVOKABLE static QString thresholds_label(const QString& value);
  Q_INVOKABLE static QString thresholds_text(double warn, double alert, bool inverted);

  // A number item's editor: {min, max} from the item's min_value / max_value (0 and 100 when they are no
  // numbers) and its start value (0 when the value is no number).
  Q_INVOKABLE static QVariantMap spin_bounds(const QVariantMap& item);
  Q_INVOKABLE static double spin_start(const QString& value);
  Q_INVOKABLE static QString spin_text(double value);

  // "min - max" of an override map, whole numbers without decimals; empty when the text is no map
  // holding both.
  Q_INVOKABLE static QString override_label(const QString& value);
};

// The "Customize Channel" dialog of an override item: a "Gauge Overrides" editor over a copy of the
// stored map, saved as JSON text with only the keys the item enables.
class ChannelOverrideSetting : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(ChannelOverrideSettingModel)
  Q_PROPERTY(velquist::ChannelOverrideEditor* editor READ editor CONSTANT)

 public:
  explicit ChannelOverrideSetting(QObject* parent = nullptr);

  ChannelOverrideEditor* editor() const { return editor_; }
  // Starts the editor over the value, with the item's fields (enable_color, enable_precision,
  // default_min_value, default_max_value, default_precision).
  Q_INVOKABLE void open(const QVariantMap& item, const QString& value);
  // SAVE: the JSON text to store.
  Q_INVOKABLE QString save_text() const;
  // "Restore defaults": the JSON text to store.
  Q_INVOKABLE QString defaults_text();

 signals:
  // "Restore defaults" was pressed in the editor: the item stores defaults_text() and closes.
  void restore_requested();

 private:
  ChannelOverrideEditor* editor_;
  bool enable_color_ = true;
  bool enable_precision_ = true;
  double default_min_ = 0;
  double default_max_ = 100;
  int default_precision_ = 0;
};

}  // namespace velquist

/*
 * Converts setting values between their text form and what the editors show. The GaugeSettingItems
 * functions work from their arguments alone and answer unreadable text with defaults or an empty
 * label. ChannelOverrideSetting wraps a ChannelOverrideEditor: open must come first, as it loads
 * the editor and remembers the switches and defaults that save_text and defaults_text use.
 */
#include "widgets/gauges/gauge_setting_items.h"

#include "util/json_node.h"

#include <cmath>

namespace velquist {

namespace {

std::optional<Json> setting_item_json(const QString& value) { return json::try_parse_lenient(value.toStdString()); }

QString setting_number_text(double v) {
  // Whole values below 1e15 print as integers, so 80.0 gives 80 while 2.5 stays 2.5; the limit
  // also keeps the cast within the range of long long.
  if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15) return QString::number(static_cast<long long>(v));
  return QString::number(v, 'g', 15);
}

std::optional<double> setting_number(const QVariant& v) {
  bool ok = false;
  const double d = v.toString().trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(d)) return std::nullopt;
  return d;
}

}  // namespace

QVariantMap GaugeSettingItems::parse_thresholds(const QString& value) {
  QVariantMap out{{"warn", 0.0}, {"alert", 0.0}, {"inverted", false}};
  const auto j = setting_item_json(value);
  if (!j || !j->is_object()) return out;
  const auto warn = json::as_double(json::get_or_null(*j, "warn"));
  const auto alert = json::as_double(json::get_or_null(*j, "alert"));
  const Json& inverted = json::get_or_null(*j, "inverted");
  // Both or neither: with only a warn value, all three results keep their defaults.
  if (!warn || !alert) return out;
  out["warn"] = *warn;
  out["alert"] = *alert;
  out["inverted"] = inverted.is_boolean() && inverted.get<bool>();
  return out;
}

QString GaugeSettingItems::thresholds_label(const QString& value) {
  const QVariantMap t = parse_thresholds(value);
  QString label = setting_number_text(t["warn"].toDouble()) + "," + setting_number_text(t["alert"].toDouble()) + " ";
  if (t["inverted"].toBool()) label += QStringLiteral("(Inverted)");
  return label;
}

QString GaugeSettingItems::thresholds_text(double warn, double alert, bool inverted) {
  return QStringLiteral(R"({"warn": %1, "alert": %2, "inverted": %3})")
      .arg(setting_number_text(warn), setting_number_text(alert), inverted ? "true" : "false");
}

QVariantMap GaugeSettingItems::spin_bounds(const QVariantMap& item) {
  // A missing min_value counts as 1, but one that is present and unreadable counts as 0; for
  // max_value both cases give 100.
  return {{"min", setting_number(item.value("min_value", "1")).value_or(0.0)},
          {"max", setting_number(item.value("max_value", "100")).value_or(100.0)}};
}

// Cuts toward zero: 7.9 starts at 7 and -2.5 at -2. Unreadable text starts at 0.
double GaugeSettingItems::spin_start(const QString& value) { return std::trunc(setting_number(value).value_or(0.0)); }

QString GaugeSettingItems::spin_text(double value) { return setting_number_text(std::trunc(value)); }

QString GaugeSettingItems::override_label(const QString& value) {
  const auto j = setting_item_json(value);
  if (!j || !j->is_object()) return {};
  const auto min = json::as_double(json::get_or_null(*j, "min_value"));
  const auto max = json::as_double(json::get_or_null(*j, "max_value"));
  if (!min || !max) return {};
  // Halves round away from zero, so -2.5 and 102.4 show as "-3 - 102".
  return QString::number(std::llround(*min)) + " - " + QString::number(std::llround(*max));
}

ChannelOverrideSetting::ChannelOverrideSetting(QObject* parent)
    : QObject(parent), editor_(new ChannelOverrideEditor(this)) {
  // The callback only passes the request on; the defaults are filled in when defaults_text is
  // called.
  editor_->use_defaults_callback = [this] { emit restore_requested(); };
}

void ChannelOverrideSetting::open(const QVariantMap& item, const QString& value) {
  enable_color_ = item.value("enable_color", true).toBool();
  enable_precision_ = item.value("enable_precision", true).toBool();
  default_min_ = setting_number(item.value("default_min_value", 0)).value_or(0.0);
  default_max_ = setting_number(item.value("default_max_value", 100)).value_or(100.0);
  default_precision_ = static_cast<int>(setting_number(item.value("default_precision", 0)).value_or(0.0));
  editor_->set_enable_color(enable_color_);
  editor_->set_enable_precision(enable_precision_);
  const auto j = setting_item_json(value);
  editor_->initialize(-2.5, 2.5, 1, j && j->is_object() ? *j : Json::object());
}

QString ChannelOverrideSetting::save_text() const {
  Json map = editor_->config();
  // The map is a copy, so entries of the switched-off parts are left out of the text only; the
  // editor is not changed.
  if (!enable_precision_) map.erase("precision");
  if (!enable_color_) {
    map.erase("autoselect_color");
    map.erase("base_color");
  }
  return QString::fromStdString(json::to_wire(map));
}

// Replaces the range, and the precision when enabled, but keeps the other entries, such as the
// colours. The editor is initialized again with the same map that is returned as text.
QString ChannelOverrideSetting::defaults_text() {
  Json map = editor_->config();
  map["min_value"] = default_min_;
  map["max_value"] = default_max_;
  if (enable_precision_) map["precision"] = default_precision_;
  editor_->initialize(default_min_, default_max_, default_precision_, map);
  return QString::fromStdString(json::to_wire(map));
}

}  // namespace velquist

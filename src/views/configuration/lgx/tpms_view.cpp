/*
 * Backs the tab that edits a TpmsConfig: two switches, two unit pickers and the list of registered
 * tyre sensors. on_config_updated() points config_ into the loaded configuration, and later edits
 * write straight through that pointer. An edit that takes effect ends in modified(), which marks
 * the section stale and tells the outside. view_loaded_ is down while values are being loaded, so
 * that what the models report during a load is not taken for a user's edit. Until the first load
 * config_ is null and edits reach no configuration.
 */
#include "views/configuration/lgx/tpms_view.h"

#include "util/field_filters.h"
#include "util/log.h"
#include "views/configuration/lgx/config_view_ui.h"

#include <exception>
#include <string>

namespace velquist {

TpmsView::TpmsView(ConfigViewKeywords keywords, ConfigViewUi* ui, QObject* parent)
    : BaseConfigView(std::move(keywords), parent),
      ui_(ui),
      pressure_units_(new MappedSpinnerModel(this)),
      temperature_units_(new MappedSpinnerModel(this)) {
  // The entry numbers are cast to the units enum in the handlers below and compared with it on
  // load, so they must stay equal to its values.
  pressure_units_->setValueMap(std::vector<MappedSpinnerModel::Entry>{{QVariant(0), "BAR"}, {QVariant(1), "PSI"}}, QString("BAR"));
  temperature_units_->setValueMap(std::vector<MappedSpinnerModel::Entry>{{QVariant(0), "C"}, {QVariant(1), "F"}}, QString("C"));
  connect(pressure_units_, &MappedSpinnerModel::value, this, [this](const QVariant& v) {
    if (!view_loaded_ || !config_ || !v.isValid()) return;
    const auto units = static_cast<PressureUnits>(v.toInt());
    // Picking the units already stored must not mark the section stale.
    if (units == config_->pressure_units) return;
    config_->pressure_units = units;
    modified();
  });
  connect(temperature_units_, &MappedSpinnerModel::value, this, [this](const QVariant& v) {
    if (!view_loaded_ || !config_ || !v.isValid()) return;
    const auto units = static_cast<TemperatureUnits>(v.toInt());
    if (units == config_->temperature_units) return;
    config_->temperature_units = units;
    modified();
  });
  if (ui_) ui_->help_popup("tpms_intro", TARGET, QStringLiteral("right_mid"), 0.5);
}

QStringList TpmsView::corner_text_options() {
  QStringList out;
  for (int c = 0; c <= 3; ++c) out << QString::fromStdString(long_name(static_cast<TpmsCorner>(c)));
  return out;
}

// The list is built from corner 0 to corner 3, so a name's position is its corner number. The
// match is exact, and indexOf() answers -1 for an unknown or empty text.
std::optional<int> TpmsView::corner_from_text(const QString& text) {
  const int i = static_cast<int>(corner_text_options().indexOf(text));
  if (i < 0) return std::nullopt;
  return i;
}

QString TpmsView::corner_text(int corner_id) {
  const QStringList names = corner_text_options();
  return corner_id >= 0 && corner_id < names.size() ? names[corner_id] : names[0];
}

QVariantList TpmsView::sensors() const {
  QVariantList rows;
  if (!config_) return rows;
  int i = 0;
  for (const auto& s : config_->sensors) {
    const int corner = static_cast<int>(s.corner);
    // The index is the position in config_->sensors, and the rows hand it back to the editing
    // methods. It holds only until the list changes, which is why adding and deleting emit
    // sensors_changed.
    rows << QVariantMap{{"index", i++},
                        {"corner_id", corner},
                        {"corner_text", corner_text(corner)},
                        {"bt_id", QString::fromStdString(s.id)},
                        {"tag_text", QString::fromStdString(s.tag)}};
  }
  return rows;
}

// Dereferences config_ unchecked: callers must have made sure that a configuration is loaded.
void TpmsView::modified() {
  config_->set_stale(true);
  emit on_modified();
}

void TpmsView::on_config_updated(LgxConfig& config) {
  view_loaded_ = false;
  // Raises the flag again on each way out of the load, an exception included; otherwise the tab
  // would ignore edits from then on.
  struct Loaded {
    bool& flag;
    ~Loaded() { flag = true; }
  } loaded{view_loaded_};
  TpmsConfig& tpms = config.tpms_config;
  pressure_enabled_ = tpms.pressure_enabled;
  temperature_enabled_ = tpms.temperature_enabled;
  emit switches_changed();
  pressure_units_->setFromValue(static_cast<int>(tpms.pressure_units));
  temperature_units_->setFromValue(static_cast<int>(tpms.temperature_units));
  // Points into the caller's configuration without owning it, so that object must live until the
  // next load replaces the pointer.
  config_ = &tpms;
  emit sensors_changed();
}

void TpmsView::set_pressure_enabled(bool on) {
  if (on == pressure_enabled_) return;
  pressure_enabled_ = on;
  emit switches_changed();
  // The switch shown has already moved; only the write to the configuration depends on one being
  // loaded.
  if (!view_loaded_ || !config_) return;
  config_->pressure_enabled = on;
  modified();
}

void TpmsView::set_temperature_enabled(bool on) {
  if (on == temperature_enabled_) return;
  temperature_enabled_ = on;
  emit switches_changed();
  if (!view_loaded_ || !config_) return;
  config_->temperature_enabled = on;
  modified();
}

void TpmsView::register_sensor() {
  // At most one scanner is current: an open one is dismissed before its successor is made.
  close_dialog();
  scanner_ = new TpmsBluetoothDeviceSelection(vq_api(), ui_, this);
  scanner_->set_base_dir(base_dir());
  connect(scanner_, &BluetoothDeviceSelection::on_device_selected, this, &TpmsView::on_device_selected);
  emit scanner_changed();
}

void TpmsView::close_dialog() {
  if (!scanner_) return;
  // The scanner is told first, then forgotten. It is not deleted here and remains a child of this
  // view.
  scanner_->set_dismissed();
  scanner_ = nullptr;
  emit scanner_changed();
}

void TpmsView::on_device_selected(const QString& bt_id, const QString& /*name*/) {
  if (!config_) return;
  // An id may stand in the list once. A duplicate leaves the dialog open, so another sensor can be
  // picked.
  for (const auto& s : config_->sensors) {
    if (QString::fromStdString(s.id) == bt_id) {
      if (ui_) ui_->toast("Whoops, you already registered this sensor!");
      return;
    }
  }
  close_dialog();
  BluetoothTpmsDevice sensor;
  sensor.id = bt_id.toStdString();
  sensor.corner = TpmsCorner::CORNER_LF;
  config_->sensors.push_back(sensor);
  emit sensors_changed();
  modified();
}

void TpmsView::delete_sensor_device(int index) {
  if (!ui_) return;
  // The answer may arrive after this view is gone, so the callback holds a QPointer and not a bare
  // this.
  QPointer<TpmsView> self(this);
  ui_->confirm_popup("Confirm", "Delete TPMS sensor?", [self, index](bool ok) {
    if (!ok || !self || !self->config_) return;
    auto& list = self->config_->sensors;
    // Checked when the answer comes, not when the question is put, since the list may have changed
    // in between. With two sensors left, index 2 is refused.
    if (index < 0 || index >= static_cast<int>(list.size())) return;
    list.erase(list.begin() + index);
    emit self->sensors_changed();
    self->modified();
  });
}

bool TpmsView::editable(int index) const {
  return view_loaded_ && config_ && index >= 0 && index < static_cast<int>(config_->sensors.size());
}

void TpmsView::on_corner_selected_from_item(int index, int corner_id) {
  if (!editable(index)) return;
  if (corner_id < 0 || corner_id > 3) {
    vlog::warning("TpmsView: Invalid corner id: {}", corner_id);
    return;
  }
  auto& sensor = config_->sensors[static_cast<std::size_t>(index)];
  const TpmsCorner before = sensor.corner;
  // An exception from modified() undoes the change, so the stored corner and the one shown cannot
  // drift apart.
  try {
    sensor.corner = static_cast<TpmsCorner>(corner_id);
    modified();
  } catch (const std::exception& e) {
    // The section stays as it was; the tab's rows are rebuilt from it.
    sensor.corner = before;
    vlog::error("TpmsView: Failed updating sensor corner: {}", e.what());
    emit sensors_changed();
  }
}

int TpmsView::on_corner_text_from_item(int index, int row_corner_id, const QString& text) {
  const std::optional<int> corner = corner_from_text(text);
  if (!corner) {
    vlog::warning("TpmsViewRecycleItem: Unknown corner selection text: {}", text.toStdString());
    return row_corner_id;
  }
  // A row that reports its own corner again causes no write and no stale mark.
  if (*corner != row_corner_id) on_corner_selected_from_item(index, *corner);
  return *corner;
}

void TpmsView::on_tag_changed_from_item(int index, const QString& tag) {
  if (!editable(index)) return;
  const std::string cut = fields::first_chars(tag, TpmsConfig::TAG_MAX_LENGTH).toStdString();
  auto& sensor = config_->sensors[static_cast<std::size_t>(index)];
  // Compared after the cut: a text that differs from the stored tag only beyond TAG_MAX_LENGTH is
  // no edit.
  if (cut == sensor.tag) return;
  std::string before = sensor.tag;
  try {
    sensor.tag = cut;
    modified();
  } catch (const std::exception& e) {
    sensor.tag = std::move(before);
    vlog::error("TpmsView: Failed updating sensor tag: {}", e.what());
    emit sensors_changed();
  }
}

void TpmsView::tag_focused() {
  if (ui_) ui_->help_popup("tpms_tag_hint", TARGET, QStringLiteral("right_mid"), 0.5);
}

}  // namespace velquist

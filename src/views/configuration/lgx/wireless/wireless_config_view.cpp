/*
 * Fills the wireless tab's sections from a loaded logger configuration and writes the user's edits
 * straight back into that same object. The tab builds only the sections the logger's capabilities
 * allow, passes each load on to them and forwards their on_modified upwards. The Bluetooth, Wi-Fi
 * and telemetry sections keep a pointer into the configuration, so it must outlive them or be
 * replaced by another load. That pointer is null while a section is being filled, which is how a
 * setter tells a user's edit from a refresh. An edit sets the stale flag of the configuration part
 * it touched before it is reported.
 */
#include "views/configuration/lgx/wireless/wireless_config_view.h"

#include "util/field_filters.h"
#include "util/json.h"
#include "util/log.h"
#include "util/utils.h"
#include "views/configuration/lgx/config_view_ui.h"

#include <QQmlEngine>

#include <algorithm>

namespace velquist {

namespace {

// Line breaks removed and surrounding whitespace trimmed, as the access-point texts are stored.
QString cleaned(const QString& text) {
  QString s = text;
  // Breaks inside the text are removed, not turned into spaces: "my\nnet " becomes "mynet".
  s.remove(QChar('\r')).remove(QChar('\n'));
  return QString::fromStdString(strip_whitespace(s.toStdString()));
}

}  // namespace

// ------------------------------------------------------------------------------------------ Bluetooth

bool AdvancedBluetoothConfigView::validate() {
  // An empty passkey passes, since it means "keep the stored one"; only a started but short one is
  // an error. Were pin_length_ 6, four characters would give the message and none would not.
  const int digits = static_cast<int>(passkey.size());
  const QString error = digits > 0 && digits < pin_length_
                            ? "Passcode must be " + QString::number(pin_length_) + " digits"
                            : QString();
  // Signals only when the message differs, so repeated checks of the same text don't redraw it.
  if (error != passkey_error_) {
    passkey_error_ = error;
    emit error_changed();
  }
  return error.isEmpty();
}

BluetoothConfigView::BluetoothConfigView(LgxConfig* config, QObject* parent) : QObject(parent) {
  if (config) config_updated(*config);
}

void BluetoothConfigView::config_updated(LgxConfig& config) {
  // Null until filled() has been handled: a control that writes its new value back meanwhile
  // changes only the shown state and marks nothing stale.
  connectivity_ = nullptr;
  btle_ = config.capabilities.links.btle;
  bt_enabled_ = config.connectivityConfig.bluetoothConfig.btEnabled;
  emit filled();
  connectivity_ = &config.connectivityConfig;
}

void BluetoothConfigView::set_bt_enabled(bool on) {
  // bt_enabled_ mirrors the configuration after a load, so an equal value is no edit. With no
  // configuration loaded the switch still moves, but nothing is recorded.
  if (on == bt_enabled_) return;
  bt_enabled_ = on;
  if (!connectivity_) return;
  connectivity_->bluetoothConfig.btEnabled = on;
  connectivity_->stale = true;
  emit on_modified();
}

AdvancedBluetoothConfigView* BluetoothConfigView::advanced() {
  // Each call makes a new dialog model without a parent, its passkey length chosen by the btle_
  // value of the last load. The QML engine owns it and may delete it once no script refers to it,
  // so C++ code must not keep the pointer.
  auto* dialog = new AdvancedBluetoothConfigView(btle_ ? BTLE_PIN_LENGTH : BT20_PIN_LENGTH);
  QQmlEngine::setObjectOwnership(dialog, QQmlEngine::JavaScriptOwnership);
  return dialog;
}

bool BluetoothConfigView::apply_advanced(AdvancedBluetoothConfigView* dialog) {
  // False means nothing was written: there is no dialog, or its passkey is too short. Without a
  // loaded configuration a valid dialog is accepted and has no effect.
  if (!dialog || !dialog->validate()) return false;
  if (!connectivity_) return true;
  bool changed = false;
  // The name is the logger's and ASCII: anything else that reached the field is dropped here too.
  QString name;
  // The text is cut to the maximum length first and filtered after, so dropped characters still
  // use up room and later ones don't move in to replace them. "My-Car 1" becomes "MyCar1" when it
  // fits.
  for (QChar c : dialog->name.left(AdvancedBluetoothConfigView::NAME_MAX_LENGTH)) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') name += c;
  }
  // An empty field, or one with no permitted character, leaves the stored name as it is; a blank
  // passkey below does the same.
  if (!name.isEmpty()) {
    connectivity_->bluetoothConfig.name = name.toStdString();
    changed = true;
  }
  if (!dialog->passkey.isEmpty()) {
    connectivity_->bluetoothConfig.passKey = dialog->passkey.toStdString();
    changed = true;
  }
  if (changed) {
    connectivity_->stale = true;
    emit on_modified();
  }
  return true;
}

// ------------------------------------------------------------------------------------------ Wi-Fi

WifiConfigView::WifiConfigView(const std::string& base_dir, LgxConfig* config, QObject* parent)
    : QObject(parent), encryption_(new MappedSpinnerModel(this)), channel_(new MappedSpinnerModel(this)) {
  (void)config;  // filled at the first config_updated
  // Needed before the first config_updated, which builds the encryption choices from this list.
  load_encryption_catalogue(base_dir);
  std::vector<MappedSpinnerModel::Entry> channels;
  for (int c = 1; c <= 11; ++c) channels.emplace_back(QVariant(c), QString::number(c));
  channel_->setValueMap(channels, QString("1"));
  connect(encryption_, &MappedSpinnerModel::value, this, [this](const QVariant& v) {
    // wifi_ is null while config_updated sets the spinner, so that selection is not recorded as an
    // edit.
    if (!wifi_ || !v.isValid()) return;
    const QString value = v.toString();
    wifi_->ap_encryption = value.toStdString();
    wifi_->stale = true;
    vlog::debug("WifiConfigView: encryption {}", wifi_->ap_encryption);
    const bool open = value == "none";
    if (open) set_ap_password(QString());  // records the empty password itself
    // The password field is to be enabled exactly when the network is not open, so the two flags
    // being equal means it is out of date. Going from "none" to another type, both are false here
    // and the field becomes enabled.
    if (ap_password_enabled_ == open) {
      ap_password_enabled_ = !open;
      emit ap_password_changed();
    }
    modified();
  });
  connect(channel_, &MappedSpinnerModel::value, this, [this](const QVariant& v) {
    if (!wifi_ || !v.isValid()) return;
    wifi_->ap_channel = v.toInt();
    wifi_->stale = true;
    vlog::debug("WifiConfigView: channel {}", wifi_->ap_channel);
    modified();
  });
}

void WifiConfigView::load_encryption_catalogue(const std::string& base_dir) {
  const std::string path = base_dir + "/resource/settings/ap_encryption.json";
  try {
    const Json doc = Json::parse(json::read_file(path));
    // Each key is the value stored in the configuration and its text the label shown. A missing
    // file or malformed entry ends the reading with a log line; entries read before it are kept,
    // and the tab still works with the stored value alone.
    for (const auto& [value, label] : doc.at("types").items()) {
      encryption_types_.emplace_back(QString::fromStdString(value), QString::fromStdString(label.get<std::string>()));
    }
  } catch (const std::exception& e) {
    vlog::error("WifiConfigView: Error loading encryption types {}: {}", path, e.what());
  }
  // Orders the pairs by value, then label; config_updated uses the resulting positions as ranks.
  std::sort(encryption_types_.begin(), encryption_types_.end());
}

void WifiConfigView::config_updated(LgxConfig& config) {
  // From here until the last line of this method the setters and spinner handlers treat every
  // change as a refresh.
  wifi_ = nullptr;
  WifiConfig& w = config.wifi_config;
  vlog::debug("WifiConfigView: received Wi-Fi configuration (active {}, client {}, access point {})", w.active,
              w.client_mode_active, w.ap_mode_active);
  active_ = w.active;
  client_mode_active_ = w.client_mode_active;
  ap_mode_active_ = w.ap_mode_active;
  client_ssid_ = QString::fromStdString(w.client_ssid);
  client_password_ = QString::fromStdString(w.client_password);
  ap_ssid_ = QString::fromStdString(w.ap_ssid);
  ap_password_ = QString::fromStdString(w.ap_password);
  ap_password_warning_.clear();
  // The stored value is offered even when the catalogue lacks it. A stored value in another letter case
  // ("None" for "none") is the catalogue's entry.
  std::vector<MappedSpinnerModel::Entry> types;
  QString stored = QString::fromStdString(w.ap_encryption);
  bool known = false;
  for (const auto& [value, label] : encryption_types_) {
    types.emplace_back(QVariant(value), label);
    if (!known && value.compare(stored, Qt::CaseInsensitive) == 0) {
      stored = value;
      known = true;
    }
  }
  // Without this row the spinner could not show the logger's own setting; the raw value serves as
  // its label.
  if (!known) types.emplace_back(QVariant(stored), stored);
  // Ranks a value by its place in the sorted catalogue. An unlisted value gets the catalogue's
  // size: with three entries these rank 0 to 2 and the extra one 3.
  encryption_->setValueMap(types, std::nullopt, [this](const QVariant& v) {
    for (std::size_t i = 0; i < encryption_types_.size(); ++i) {
      if (encryption_types_[i].first == v.toString()) return QVariant(static_cast<int>(i));
    }
    return QVariant(static_cast<int>(encryption_types_.size()));
  });
  encryption_->setFromValue(QVariant(stored));
  // Letter case is ignored here because a stored "NONE" keeps its spelling when the catalogue
  // could not be read.
  ap_password_enabled_ = stored.compare(QStringLiteral("none"), Qt::CaseInsensitive) != 0;
  channel_->setFromValue(QVariant(w.ap_channel));
  emit filled();
  emit ap_password_changed();
  // Set last, after the signals, so that only later changes count as edits.
  wifi_ = &w;
}

void WifiConfigView::modified() {
  // The warning popup appears only on mobile platforms and when a ui was given; the edit is
  // reported in either case.
  if (mobile_ && ui_) {
    ui_->help_popup("wifi_warning", WirelessConfigView::TARGET, QStringLiteral("top_mid"), 1.0);
  }
  emit on_modified();
}

void WifiConfigView::set_active(bool on) {
  // The shown state follows even without a configuration. The comparison is with the
  // configuration's own value, so setting what is already stored marks nothing stale.
  active_ = on;
  if (!wifi_ || wifi_->active == on) return;
  wifi_->active = on;
  wifi_->stale = true;
  vlog::debug("WifiConfigView: active {}", on);
  modified();
}

void WifiConfigView::set_client_mode_active(bool on) {
  client_mode_active_ = on;
  if (!wifi_ || wifi_->client_mode_active == on) return;
  wifi_->client_mode_active = on;
  wifi_->stale = true;
  vlog::debug("WifiConfigView: client mode {}", on);
  modified();
}

void WifiConfigView::set_ap_mode_active(bool on) {
  ap_mode_active_ = on;
  if (!wifi_ || wifi_->ap_mode_active == on) return;
  wifi_->ap_mode_active = on;
  wifi_->stale = true;
  vlog::debug("WifiConfigView: access point mode {}", on);
  modified();
}

void WifiConfigView::set_client_ssid(const QString& text) {
  client_ssid_ = text;
  // Unlike the access point's texts, the client's SSID and password are stored exactly as typed,
  // neither trimmed nor shortened.
  if (!wifi_ || text.toStdString() == wifi_->client_ssid) return;
  wifi_->client_ssid = text.toStdString();
  wifi_->stale = true;
  vlog::debug("WifiConfigView: client SSID {}", vlog::escape_controls(wifi_->client_ssid));
  modified();
}

void WifiConfigView::set_client_password(const QString& text) {
  client_password_ = text;
  if (!wifi_ || text.toStdString() == wifi_->client_password) return;
  wifi_->client_password = text.toStdString();
  wifi_->hold_secrets();
  wifi_->stale = true;
  // Only the fact of the change is logged, never the password.
  vlog::debug("WifiConfigView: client password changed");
  modified();
}

void WifiConfigView::set_ap_ssid(const QString& text) {
  ap_ssid_ = text;
  if (!wifi_ || text.toStdString() == wifi_->ap_ssid) return;
  // The configuration gets the cleaned and shortened text, while ap_ssid_ keeps what was typed: "
  // Car " is stored as "Car".
  wifi_->ap_ssid = fields::first_chars(cleaned(text), AP_TEXT_MAX_LENGTH).toStdString();
  wifi_->stale = true;
  vlog::debug("WifiConfigView: access point SSID {}", vlog::escape_controls(wifi_->ap_ssid));
  modified();
}

void WifiConfigView::set_ap_password(const QString& text) {
  const bool shown_changed = text != ap_password_;
  ap_password_ = text;
  // Sent before the checks below, so the field also follows a text that is then refused, or one
  // set with no configuration loaded.
  if (shown_changed) emit ap_password_changed();
  if (!wifi_ || text.toStdString() == wifi_->ap_password) return;
  const QString password = fields::first_chars(cleaned(text), AP_TEXT_MAX_LENGTH);
  const int length = static_cast<int>(password.size());
  // The length is taken after cleaning, so surrounding spaces don't count: were the minimum 8, two
  // spaces and "abcdefg" would be too short at 7. A short password raises the warning and leaves
  // the configuration's previous one in place. An empty one passes, which the switch to "none"
  // relies on.
  if (length > 0 && length < WifiConfig::WIFI_CONFIG_MINIMUM_AP_PASSWORD_LENGTH) {
    if (ap_password_warning_ != PASSWORD_WARNING) {
      ap_password_warning_ = PASSWORD_WARNING;
      emit ap_password_changed();
    }
    return;
  }
  if (!ap_password_warning_.isEmpty()) {
    ap_password_warning_.clear();
    emit ap_password_changed();
  }
  wifi_->ap_password = password.toStdString();
  wifi_->hold_secrets();
  wifi_->stale = true;
  vlog::debug("WifiConfigView: access point password changed");
  modified();
}

// ------------------------------------------------------------------------------------------ cellular

CellularConfigView::CellularConfigView(const std::string& base_dir, LgxConfig* config, QObject* parent)
    : QObject(parent), cell_settings_(new CellSettingsView(this)) {
  (void)config;  // filled at the first config_updated
  // Set before the first init_view, which config_updated calls.
  cell_settings_->base_dir = base_dir;
  connect(cell_settings_, &CellSettingsView::on_modified, this, &CellularConfigView::on_modified);
}

// Passes the configuration's address on, not a copy; the settings view reports its edits through
// the signal connected above.
void CellularConfigView::config_updated(LgxConfig& config) { cell_settings_->init_view(&config); }

// ------------------------------------------------------------------------------------------ Wi-Fi telemetry

WifiTelemetryConfigView::WifiTelemetryConfigView(LgxConfig* config, QObject* parent) : QObject(parent) {
  if (config) config_updated(*config);
}

void WifiTelemetryConfigView::config_updated(LgxConfig& config) {
  // Same order as in the Bluetooth section. Both point at the one connectivityConfig and so share
  // its stale flag.
  connectivity_ = nullptr;
  enabled_ = config.connectivityConfig.wifi_telemetry_config.enabled;
  emit filled();
  connectivity_ = &config.connectivityConfig;
}

void WifiTelemetryConfigView::set_enabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  if (!connectivity_) return;
  connectivity_->wifi_telemetry_config.enabled = on;
  connectivity_->stale = true;
  emit on_modified();
}

// ------------------------------------------------------------------------------------------ the tab

WirelessConfigView::WirelessConfigView(const std::string& base_dir, LgxConfig* config, const Capabilities* caps,
                                       ConfigViewUi* ui, HostPlatform platform, QObject* parent)
    : BaseConfigView({}, parent) {
  // Without capabilities every section is offered. A section that is made has the tab as its
  // parent and is deleted with it.
  if (!caps || caps->has_bluetooth()) {
    bluetooth_ = new BluetoothConfigView(config, this);
    connect(bluetooth_, &BluetoothConfigView::on_modified, this, &BaseConfigView::on_config_modified);
  }
  if (!caps || caps->has_wifi()) {
    wifi_ = new WifiConfigView(base_dir, config, this);
    // Only Android and iOS count as mobile, which decides whether a Wi-Fi edit brings up the
    // warning popup.
    wifi_->set_ui(ui, platform == HostPlatform::Android || platform == HostPlatform::IOS);
    connect(wifi_, &WifiConfigView::on_modified, this, &BaseConfigView::on_config_modified);
  }
  if (!caps || caps->has_cellular()) {
    cellular_ = new CellularConfigView(base_dir, config, this);
    connect(cellular_, &CellularConfigView::on_modified, this, &BaseConfigView::on_config_modified);
  }
  if (!caps || caps->has_wifi_telemetry()) {
    wifi_telemetry_ = new WifiTelemetryConfigView(config, this);
    connect(wifi_telemetry_, &WifiTelemetryConfigView::on_modified, this, &BaseConfigView::on_config_modified);
  }
}

void WirelessConfigView::on_config_updated(LgxConfig& config) {
  // A section the logger doesn't support was never made, hence the null checks.
  if (bluetooth_) bluetooth_->config_updated(config);
  if (wifi_) wifi_->config_updated(config);
  if (cellular_) cellular_->config_updated(config);
  if (wifi_telemetry_) wifi_telemetry_->config_updated(config);
}

}  // namespace velquist

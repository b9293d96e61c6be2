/*
 * Fills the cellular panel from two JSON catalogues and the configuration, and writes the user's
 * edits back into that configuration. init_view has to run first: until it has finished, the
 * setters return without effect. An edit that changes something is written to cellConfig and then
 * goes through record, which marks the section stale and tells QML and the host. The chosen
 * provider is not itself stored in the configuration; init_view works it out by comparing the APN
 * values with the catalogue.
 */
#include "views/configuration/lgx/cell_settings_view.h"

#include "util/json.h"
#include "util/log.h"

#include <QVariantMap>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace velquist {

namespace {

// A missing or non-text field reads as empty, so a provider listed without a user matches a
// configuration whose apnUser is empty. The contains test must come first, because operator[] on a
// const object requires the key to exist.
std::string read_catalogue_field(const nlohmann::ordered_json& obj, const char* key) {
  return obj.contains(key) && obj[key].is_string() ? obj[key].get<std::string>() : std::string();
}

}  // namespace

void CellSettingsView::init_view(LgxConfig* config) {
  // Stays false if the check below throws, which leaves the setters inert even when an earlier
  // call had filled the panel.
  loaded_ = false;
  if (base_dir.empty() || !config) throw std::runtime_error("Invalid state for cellular config view");
  config_ = config;
  const std::filesystem::path settings = std::filesystem::path(base_dir) / "resource" / "settings";
  providers_.clear();
  try {
    // Catalogue order decides which of two providers with equal APN values is shown.
    const auto doc = nlohmann::ordered_json::parse(json::read_file(settings / "cell_providers.json"));
    for (const auto& [name, apn] : doc.at("cellProviders").items()) {
      providers_.emplace_back(name, Apn{read_catalogue_field(apn, "apn_host"), read_catalogue_field(apn, "apn_user"),
                                        read_catalogue_field(apn, "apn_pass")});
    }
  } catch (const std::exception& e) {
    vlog::error("CellSettingsView: Error loading cell providers {}", e.what());
  }
  profiles_.clear();
  try {
    const Json doc = json::parse_lenient(json::read_file(settings / "cell_profiles.json"));
    // A profile whose text is not a string is shown by its code. The map also orders the list by
    // code, not by its place in the file.
    for (const auto& [code, text] : doc.items()) profiles_[code] = text.is_string() ? text.get<std::string>() : code;
  } catch (const std::exception& e) {
    vlog::error("CellSettingsView: Error loading cell profiles: {}", e.what());
  }
  const auto& cell = config_->connectivityConfig.cellConfig;
  // Stays "custom" unless host, user and password all match one provider exactly; a differing
  // password alone is enough to show the custom fields.
  provider_ = CUSTOM;
  for (const auto& [name, apn] : providers_) {
    if (apn.host == cell.apnHost && apn.user == cell.apnUser && apn.pass == cell.apnPass) {
      provider_ = QString::fromStdString(name);
      break;
    }
  }
  // Set before the signal, so a control that writes its value back in answer to changed() is
  // stopped by the setter's equality test, not by this flag.
  loaded_ = true;
  emit changed();
}

// Callers have already checked config_ and written the new value, so listeners to either signal
// read the updated settings with the section marked stale.
void CellSettingsView::record() {
  config_->connectivityConfig.stale = true;
  emit changed();
  if (loaded_) emit on_modified();
}

bool CellSettingsView::cell_enabled() const { return config_ && config_->connectivityConfig.cellConfig.cellEnabled; }

void CellSettingsView::set_cell_enabled(bool on) {
  if (!config_ || !loaded_ || cell_enabled() == on) return;
  config_->connectivityConfig.cellConfig.cellEnabled = on;
  record();
}

QVariantList CellSettingsView::providers() const {
  // "custom" sorts among the provider names by character code.
  std::map<std::string, QString> entries{{CUSTOM.toStdString(), QStringLiteral("Custom APN")}};
  // The key is the name, so the map sorts capitals before small letters: "Zeta", then "custom",
  // then "delta".
  for (const auto& [name, apn] : providers_) entries[name] = QString::fromStdString(name);
  QVariantList list;
  for (const auto& [value, text] : entries) list.append(QVariantMap{{"value", QString::fromStdString(value)}, {"text", text}});
  return list;
}

void CellSettingsView::set_provider(const QString& name) {
  if (!config_ || !loaded_ || name == provider_) return;
  provider_ = name;
  const auto it = std::find_if(providers_.begin(), providers_.end(),
                               [&](const auto& p) { return p.first == name.toStdString(); });
  // Choosing "custom" finds no entry and leaves the APN values as they are, so the user edits on
  // from the previous provider's. The choice is still recorded as a change.
  if (it != providers_.end()) {
    auto& cell = config_->connectivityConfig.cellConfig;
    cell.apnHost = it->second.host;
    cell.apnUser = it->second.user;
    cell.apnPass = it->second.pass;
    // Comes after the new apnPass is in place, as in set_apn_pass.
    cell.hold_secrets();
  }
  record();
}

QVariantList CellSettingsView::profiles() const {
  QVariantList list;
  for (const auto& [code, text] : profiles_) {
    list.append(QVariantMap{{"value", QString::fromStdString(code)}, {"text", QString::fromStdString(text)}});
  }
  return list;
}

QString CellSettingsView::profile() const {
  if (!config_) return {};
  const std::string& p = config_->connectivityConfig.cellConfig.profile;
  // With no profile stored, the first code in sorted order is shown, but the configuration stays
  // empty until the user picks one.
  if (p.empty() && !profiles_.empty()) return QString::fromStdString(profiles_.begin()->first);
  return QString::fromStdString(p);
}

void CellSettingsView::set_profile(const QString& code) {
  // Compares with the stored code, not the shown one, so picking the first profile while none is
  // stored still records it.
  if (!config_ || !loaded_ || code.toStdString() == config_->connectivityConfig.cellConfig.profile) return;
  config_->connectivityConfig.cellConfig.profile = code.toStdString();
  record();
}

QString CellSettingsView::apn_host() const {
  return config_ ? QString::fromStdString(config_->connectivityConfig.cellConfig.apnHost) : QString();
}
QString CellSettingsView::apn_user() const {
  return config_ ? QString::fromStdString(config_->connectivityConfig.cellConfig.apnUser) : QString();
}
QString CellSettingsView::apn_pass() const {
  return config_ ? QString::fromStdString(config_->connectivityConfig.cellConfig.apnPass) : QString();
}

// Editing an APN field leaves provider_ alone. The next init_view matches again, so custom values
// typed equal to a catalogue entry then appear under that provider's name.
void CellSettingsView::set_apn_host(const QString& v) {
  if (!config_ || !loaded_ || v == apn_host()) return;
  config_->connectivityConfig.cellConfig.apnHost = v.toStdString();
  record();
}
void CellSettingsView::set_apn_user(const QString& v) {
  if (!config_ || !loaded_ || v == apn_user()) return;
  config_->connectivityConfig.cellConfig.apnUser = v.toStdString();
  record();
}
void CellSettingsView::set_apn_pass(const QString& v) {
  if (!config_ || !loaded_ || v == apn_pass()) return;
  config_->connectivityConfig.cellConfig.apnPass = v.toStdString();
  config_->connectivityConfig.cellConfig.hold_secrets();
  record();
}

}  // namespace velquist

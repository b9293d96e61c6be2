#pragma once
// The cellular settings panel: the modem switch, the APN provider and regional profile choices and the
// custom APN fields, written straight into the configuration's cellular settings (marking the
// connectivity section stale). Embedded by the setup wizard's cellular step and the Wireless tab.
// GUI thread only.
//
// Use: set `base_dir` (the resource base folder, holding resource/settings/cell_providers.json and
// cell_profiles.json), then call init_view(config) with the whole configuration, again after every read
// from the logger. Filling records nothing; every later edit writes only `connectivityConfig.cellConfig`
// (cellEnabled, profile, apnHost, apnUser, apnPass), sets `connectivityConfig.stale` and raises
// on_modified(). It never talks to the logger. QML draws it with CellSettingsPanel.qml (`panel: <this>`).
#include "config/lgxconfig.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <qqmlintegration.h>

#include <map>
#include <utility>
#include <vector>
#include <string>

namespace velquist {

class CellSettingsView : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by its host")
  Q_PROPERTY(bool cell_enabled READ cell_enabled WRITE set_cell_enabled NOTIFY changed)
  Q_PROPERTY(QVariantList providers READ providers NOTIFY changed)  // {value, text}
  Q_PROPERTY(QString provider READ provider WRITE set_provider NOTIFY changed)
  Q_PROPERTY(QVariantList profiles READ profiles NOTIFY changed)  // {value, text}
  Q_PROPERTY(QString profile READ profile WRITE set_profile NOTIFY changed)
  Q_PROPERTY(bool custom_visible READ custom_visible NOTIFY changed)
  Q_PROPERTY(QString apn_host READ apn_host WRITE set_apn_host NOTIFY changed)
  Q_PROPERTY(QString apn_user READ apn_user WRITE set_apn_user NOTIFY changed)
  Q_PROPERTY(QString apn_pass READ apn_pass WRITE set_apn_pass NOTIFY changed)

 public:
  static inline const QString CUSTOM = QStringLiteral("custom");
  using QObject::QObject;

  std::string base_dir;  // set before init_view

  // Fills the panel from the configuration's cellular settings and keeps the configuration; throws
  // std::runtime_error("Invalid state for cellular config view") without a base folder or configuration.
  // Unreadable catalogues are logged and leave their lists empty.
  void init_view(LgxConfig* config);
  // The configuration the panel edits (null before init_view).
  LgxConfig* vq_config() const { return config_; }

  bool cell_enabled() const;
  void set_cell_enabled(bool on);
  QVariantList providers() const;
  QString provider() const { return provider_; }
  void set_provider(const QString& name);
  QVariantList profiles() const;
  QString profile() const;
  void set_profile(const QString& code);
  bool custom_visible() const { return provider_ == CUSTOM; }
  QString apn_host() const;
  QString apn_user() const;
  QString apn_pass() const;
  void set_apn_host(const QString& v);
  void set_apn_user(const QString& v);
  void set_apn_pass(const QString& v);

 signals:
  void changed();
  void on_modified();

 private:
  struct Apn {
    std::string host, user, pass;
  };
  void record();

  LgxConfig* config_ = nullptr;
  bool loaded_ = false;
  std::vector<std::pair<std::string, Apn>> providers_;  // in catalogue order
  std::map<std::string, std::string> profiles_;
  QString provider_ = CUSTOM;
};

}  // namespace velquist

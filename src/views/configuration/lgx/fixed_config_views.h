#pragma once
// The two tabs the configuration screen always shows first: "Setup", large buttons for the screen's
// main actions, and "App Preferences", the settings panel of the application's own preferences. They
// are built with the screen (never lazily) and carry the marker base FixedConfigView.
// IntroConfig.qml and PreferencesConfigView.qml draw them. GUI thread only.
#include "settings/platform_folders.h"
#include "uix/settings/settings_panel.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <string>
#include <vector>

namespace velquist {

class UserPrefs;

// Marks the tabs the screen never builds lazily.
class FixedConfigView {
 public:
  virtual ~FixedConfigView() = default;
};

// QML knows the model as IntroConfigModel: IntroConfig.qml draws it.
class IntroConfig : public QObject, public FixedConfigView {
  Q_OBJECT
  QML_NAMED_ELEMENT(IntroConfigModel)
  QML_UNCREATABLE("made by the configuration screen")
  Q_PROPERTY(QString title READ title CONSTANT)

 public:
  explicit IntroConfig(QObject* parent = nullptr) : QObject(parent) {}
  QString title() const { return QStringLiteral("Setup"); }

 signals:
  // The five buttons; the screen binds them to its operations.
  void on_read_config();
  void on_write_config();
  void on_open_config();
  void on_save_config();
  void on_first_time_setup();
};

// QML knows the model as PreferencesConfigModel: PreferencesConfigView.qml draws it.
class PreferencesConfigView : public QObject, public FixedConfigView {
  Q_OBJECT
  QML_NAMED_ELEMENT(PreferencesConfigModel)
  QML_UNCREATABLE("made by the configuration screen")
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(velquist::SettingsPanelModel* panel READ panel CONSTANT)

 public:
  static constexpr const char* PANEL_TITLE = "App Preferences";
  static constexpr const char* TELEMETRY_HELP = "send_app_telemetry_help";

  // The settings files of a platform, in the order their items are joined (under resource/settings).
  static std::vector<std::string> settings_files(HostPlatform platform);

  // Builds the panel from the settings files under base_dir for the platform. A file that cannot be
  // read is logged and left out: the tab shows the items of the others.
  PreferencesConfigView(UserPrefs& prefs, const std::string& base_dir, HostPlatform platform,
                        QObject* parent = nullptr);

  QString title() const { return QStringLiteral("App Preferences"); }
  SettingsPanelModel* panel() const { return panel_; }

 signals:
  // A value changed in the panel (after the preferences were saved).
  void on_pref_change(const QString& section, const QString& option, const QString& value);
  // The tab asks for a once-only help bubble beside itself.
  void help_requested(const QString& key);

 private:
  void on_panel_change(const QString& section, const QString& key, const QString& value);

  UserPrefs& prefs_;
  SettingsPanelModel* panel_;
};

}  // namespace velquist

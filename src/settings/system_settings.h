#pragma once
// The bundle the application builds first and hands to every screen: the per-user data folder, the
// folder of the application's own resources, the channel registries, the preferences store and the
// application configuration. Everything is built by the constructor and kept for the life of the
// process.
#include "api/link_settings.h"
#include "channel/runtime_channels.h"
#include "channel/system_channels.h"
#include "settings/platform_folders.h"
#include "settings/velquist_user_prefs.h"
#include "util/data_dir.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velquist {

class AppConfig {
 public:
  // "." until setUserDir is called.
  const std::string& userDir() const { return userDir_; }
  void setUserDir(const std::string& dir);

 private:
  std::string userDir_ = ".";
};

class SystemSettings : public LinkSettings {
 public:
  // Makes the preferences store; called once with the folders the settings object derives.
  using PrefsFactory = std::function<std::shared_ptr<VelquistUserPrefs>(const std::string& data_dir,
                                                                        const std::string& user_files_dir)>;

  // Builds, in this order: the channel registry (which reads its resource file under base_dir and
  // becomes the process-wide registry; a missing file throws), the runtime channels, the preferences
  // store (its load starts on a worker; without a factory VelquistUserPrefs::create_instance makes it)
  // and the application configuration.
  SystemSettings(std::string data_dir, std::string base_dir, PrefsFactory prefs_factory = {},
                 PlatformFolders folders = PlatformFolders::current());
  ~SystemSettings() override;
  SystemSettings(const SystemSettings&) = delete;
  SystemSettings& operator=(const SystemSettings&) = delete;

  const std::string& data_dir() const { return data_dir_; }
  const std::string& base_dir() const { return base_dir_; }
  SystemChannels& systemChannels() const { return *systemChannels_; }
  RuntimeChannels& runtimeChannels() const { return *runtimeChannels_; }
  VelquistUserPrefs& userPrefs() const { return *userPrefs_; }
  const std::shared_ptr<VelquistUserPrefs>& userPrefsPtr() const { return userPrefs_; }
  AppConfig& appConfig() { return appConfig_; }
  const AppConfig& appConfig() const { return appConfig_; }

  // Android: the application's external files folder; elsewhere data_dir. The font cache, the track
  // catalogue and the preset catalogue keep their files under it.
  std::string get_default_data_dir() const;
  // Android: the folder "velquist" in the root of the external storage; elsewhere
  // get_default_desktop_config_dir().
  std::string get_default_user_files_dir() const;
  // The desktop's documents folder (~/Dokumente on a German desktop); when the platform names none, the
  // folder "Documents" inside the user's home folder.
  std::string get_default_desktop_config_dir() const;

  // The logger link's preferences ("preferences"/"last_known_device" and "conn_type"). The device
  // search stores the device from its own thread; the change is announced there.
  std::string last_known_device() const override;
  void set_last_known_device(const std::string& device) override;
  std::optional<std::string> conn_type() const override;
  void set_conn_type(const std::string& conn_type) override;

 private:
  std::string data_dir_;
  std::string base_dir_;
  PlatformFolders folders_;
  std::unique_ptr<SystemChannels> systemChannels_;
  std::unique_ptr<RuntimeChannels> runtimeChannels_;
  std::shared_ptr<VelquistUserPrefs> userPrefs_;
  AppConfig appConfig_;
};

// The settings' default data folder as the class-wide services (the font cache) ask for it.
class SettingsDataDir : public DataDirProvider {
 public:
  explicit SettingsDataDir(const SystemSettings& settings) : settings_(settings) {}
  std::filesystem::path get_default_data_dir() const override { return settings_.get_default_data_dir(); }

 private:
  const SystemSettings& settings_;
};

}  // namespace velquist

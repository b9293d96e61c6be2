#include "settings/system_settings.h"

#include "util/log.h"

#include <filesystem>

namespace velquist {

namespace fs = std::filesystem;

void AppConfig::setUserDir(const std::string& dir) {
  vlog::info("AppConfig: using user storage directory: {}", dir);
  userDir_ = dir;
}

SystemSettings::SystemSettings(std::string data_dir, std::string base_dir, PrefsFactory prefs_factory,
                               PlatformFolders folders)
    : data_dir_(std::move(data_dir)), base_dir_(std::move(base_dir)), folders_(std::move(folders)) {
  systemChannels_ = std::make_unique<SystemChannels>(base_dir_);
  SystemChannels::set_instance(systemChannels_.get());
  runtimeChannels_ = std::make_unique<RuntimeChannels>(*systemChannels_);
  if (!prefs_factory) prefs_factory = &VelquistUserPrefs::create_instance;
  userPrefs_ = prefs_factory(get_default_data_dir(), get_default_user_files_dir());
  if (!userPrefs_) throw std::runtime_error("SystemSettings: the preferences factory made no store");
}

SystemSettings::~SystemSettings() {
  // The store goes first: its workers finish writing while the rest still exists. The registry
  // withdraws itself as the process-wide instance when it is destroyed.
  userPrefs_.reset();
  runtimeChannels_.reset();
  systemChannels_.reset();
}

std::string SystemSettings::get_default_data_dir() const {
  if (folders_.platform == HostPlatform::Android) {
    std::string dir = folders_.external_files_dir ? folders_.external_files_dir() : std::string();
    if (!dir.empty()) return dir;
    vlog::warning("SystemSettings: no external files folder; using {}", data_dir_);
  }
  return data_dir_;
}

std::string SystemSettings::get_default_user_files_dir() const {
  if (folders_.platform == HostPlatform::Android) {
    std::string root = folders_.external_storage_dir ? folders_.external_storage_dir() : std::string();
    if (!root.empty()) return (fs::path(root) / "velquist").string();
    vlog::warning("SystemSettings: no external storage; keeping user files in {}", get_default_data_dir());
    return get_default_data_dir();
  }
  return get_default_desktop_config_dir();
}

std::string SystemSettings::get_default_desktop_config_dir() const {
  // The desktop's documents folder, whatever its name in the user's language; else "Documents" inside the
  // home folder on every platform, Windows included: the folder beside the home folders belongs to no
  // user and is rarely there.
  if (!folders_.documents_dir.empty()) return folders_.documents_dir;
  return (fs::path(folders_.home_dir) / "Documents").string();
}

std::string SystemSettings::last_known_device() const {
  return userPrefs_->get_pref(VelquistUserPrefs::kPreferences, "last_known_device", "");
}

void SystemSettings::set_last_known_device(const std::string& device) {
  userPrefs_->set_pref(VelquistUserPrefs::kPreferences, "last_known_device", device);
}

std::optional<std::string> SystemSettings::conn_type() const {
  return userPrefs_->get_pref(VelquistUserPrefs::kPreferences, "conn_type");
}

void SystemSettings::set_conn_type(const std::string& conn_type) {
  userPrefs_->set_pref(VelquistUserPrefs::kPreferences, "conn_type", conn_type);
}

}  // namespace velquist

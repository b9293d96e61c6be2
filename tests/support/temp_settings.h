// Settings over a fresh temporary folder: the real preferences store (prefs.json under data/), with a home
// folder holding Documents, and the preferences loaded before the test goes on.
#pragma once

#include "settings/system_settings.h"
#include "support/test_paths.h"

#include <QTemporaryDir>

#include <filesystem>
#include <memory>
#include <string>

namespace velquist::test {

struct TempSettings {
  explicit TempSettings(SystemSettings::PrefsFactory factory = {}) : settings(make(dir, std::move(factory))) {}

  // The same settings over a folder the caller keeps (for fixtures that order their members themselves).
  static std::unique_ptr<SystemSettings> make(const QTemporaryDir& dir, SystemSettings::PrefsFactory factory = {}) {
    const std::string root = dir.path().toStdString();
    std::filesystem::create_directories(root + "/data");
    std::filesystem::create_directories(root + "/home/Documents");
    auto settings = std::make_unique<SystemSettings>(root + "/data", VELQUIST_SOURCE_DIR, std::move(factory),
                                                     PlatformFolders{HostPlatform::Linux, root + "/home", {}, {}});
    settings->userPrefs().wait_until_loaded(10);
    return settings;
  }
  ~TempSettings() {
    if (settings) settings->userPrefs().wait_for_saves();
  }
  std::string path(const std::string& name) const { return dir.path().toStdString() + "/" + name; }

  QTemporaryDir dir;
  std::unique_ptr<SystemSettings> settings;
};

}  // namespace velquist::test

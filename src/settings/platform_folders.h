#pragma once
// The folders the settings object derives from the platform: the user's home folder, the desktop's
// documents folder and, on Android, the application's external files folder and the root of the device's
// external storage. Desktop
// builds read the home folder from Qt; tests hand in their own values to check every platform's rule.
#include <functional>
#include <string>

namespace velquist {

enum class HostPlatform { Linux, MacOS, Windows, Android, IOS };

// The platform this build runs on.
HostPlatform current_platform();

struct PlatformFolders {
  HostPlatform platform = HostPlatform::Linux;
  std::string home_dir;
  // Android only; never called on other platforms. Empty text when the platform cannot say.
  std::function<std::string()> external_files_dir;
  std::function<std::string()> external_storage_dir;
  // The desktop's documents folder (~/Documents, or a translated one such as ~/Dokumente); empty: unknown.
  std::string documents_dir = {};

  // The folders of the running platform.
  static PlatformFolders current();
};

}  // namespace velquist

/*
 * Turns a preference string into a screen orientation request, and runs the storage and Bluetooth
 * permission exchange. Both the check of existing grants and the platform's reply to a request end
 * in permissions_callback, which sets calledback_ at most once. Each entry point that needs the
 * platform fetches it anew and returns early when there is none.
 */
#include "views/app/platform_shell.h"

#include "util/log.h"

#include <map>

namespace velquist {

// Matching is exact, case included: "Any" gives FullSensor, while "any" gives no value.
std::optional<ScreenOrientation> orientation_for_preference(const std::string& value) {
  static const std::map<std::string, ScreenOrientation> table = {
      {"Fixed Landscape", ScreenOrientation::Landscape},
      {"Fixed Landscape (Reversed)", ScreenOrientation::ReverseLandscape},
      {"Fixed Portrait", ScreenOrientation::Portrait},
      {"Fixed Portrait (Reversed)", ScreenOrientation::ReversePortrait},
      {"Sensor Landscape", ScreenOrientation::SensorLandscape},
      {"Sensor Portrait", ScreenOrientation::SensorPortrait},
      {"Any", ScreenOrientation::FullSensor},
  };
  const auto it = table.find(value);
  if (it == table.end()) return std::nullopt;
  return it->second;
}

void apply_display_orientation(const std::string& value) {
  AndroidPlatform* platform = android_platform();
  if (!platform) return;
  vlog::info("VelquistApp: Setting display orientation: {}", value);
  // An unknown value has been logged by now but leaves the current orientation alone.
  if (const auto orientation = orientation_for_preference(value)) platform->set_screen_orientation(*orientation);
}

namespace {

std::string join(const QStringList& list) { return list.join(", ").toStdString(); }

// Grants {true, false} become "True, False"; an empty list gives an empty string.
std::string join(const std::vector<bool>& grants) {
  std::string out;
  for (const bool g : grants) out += std::string(out.empty() ? "" : ", ") + (g ? "True" : "False");
  return out;
}

}  // namespace

void AppPermissions::check_permissions() {
  AndroidPlatform* platform = android_platform();
  if (!platform) return;
  const int level = platform->api_level();
  // The Bluetooth results are only logged; they don't affect whether the callback below runs.
  if (level > 30) {
    for (const char* p : {android_permission::BLUETOOTH_CONNECT, android_permission::BLUETOOTH_SCAN}) {
      if (platform->check_permission(p)) vlog::info("VelquistApp: permission granted: {}", p);
    }
  }
  const bool read = platform->check_permission(android_permission::READ_EXTERNAL_STORAGE);
  // Write access counts only up to level 28: at 29 read access alone is enough.
  if (read && (level > 28 || platform->check_permission(android_permission::WRITE_EXTERNAL_STORAGE))) {
    vlog::info("VelquistApp: after write external storage");
    permissions_callback({}, {});
  }
}

void AppPermissions::request_permissions() {
  AndroidPlatform* platform = android_platform();
  if (!platform) return;
  const int level = platform->api_level();
  vlog::info("VelquistApp: request permissions. API version {}", level);
  QStringList asked{android_permission::READ_EXTERNAL_STORAGE};
  if (level < 29) asked << android_permission::WRITE_EXTERNAL_STORAGE;
  if (level > 30) asked << android_permission::BLUETOOTH_CONNECT << android_permission::BLUETOOTH_SCAN;
  platform->request_permissions(asked, life_.guard([this](QStringList permissions, std::vector<bool> grants) {
                                  permissions_callback(permissions, grants);
                                }));
}

void AppPermissions::permissions_callback(const QStringList& permissions, const std::vector<bool>& grants) {
  vlog::info("VelquistApp: permissions callback: {} ; {}", join(permissions), join(grants));
  // A call before start_ready_ returns true leaves calledback_ unset, so a later call can still
  // complete. The grants aren't examined, so a denial completes it too.
  if (calledback_ || !start_ready_ || !start_ready_()) return;
  calledback_ = true;
  vlog::info("VelquistApp: permissions complete - permissions: {} ; grants: {}", join(permissions), join(grants));
}

}  // namespace velquist

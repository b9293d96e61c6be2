#pragma once
// What the application asks of the Android platform at start and on preference changes: the display
// orientation and the permission requests. Both act only where the platform services exist (Android,
// or a test's fake); elsewhere they do nothing. GUI thread only.
#include "util/android_platform.h"
#include "util/gui_thread.h"

#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velquist {

// The orientation a `display_orientation` preference value asks for; no value for a value outside the
// list, which changes nothing.
std::optional<ScreenOrientation> orientation_for_preference(const std::string& value);

// Logs the preference and asks the platform for its orientation.
void apply_display_orientation(const std::string& value);

// The start-up permission requests: storage (and, from API level 31, Bluetooth connect and scan). Nothing
// is refused for lack of a permission; the platform's own dialogs ask. Answered once, after start.
class AppPermissions {
 public:
  explicit AppPermissions(std::function<bool()> start_ready) : start_ready_(std::move(start_ready)) {}

  // Checks what is already granted; answers at once when storage access is there.
  void check_permissions();
  // Asks the platform for what the application needs; the answer goes to permissions_callback.
  void request_permissions();
  void permissions_callback(const QStringList& permissions, const std::vector<bool>& grants);
  bool permissions_calledback() const { return calledback_; }

 private:
  std::function<bool()> start_ready_;
  bool calledback_ = false;
  Lifeline life_;
};

}  // namespace velquist

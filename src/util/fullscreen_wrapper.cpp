/*
 * Turns an on/off request into a platform's full-screen change. Where an Android platform object
 * exists it takes the request alone; otherwise the registered window gets a mode, and on the
 * desktops switching off goes back to the stored setting. Without a registered window the request
 * is logged and dropped.
 */
#include "util/fullscreen_wrapper.h"

#include "util/android_platform.h"
#include "util/log.h"

#include <atomic>
#include <mutex>

namespace velquist {

namespace {
std::atomic<WindowControl*> g_window{nullptr};
std::mutex g_setting_mutex;
QString g_setting = QStringLiteral("0");
}  // namespace

// Surrounding blanks are ignored but case counts: " 1 " is full screen, "Auto" is windowed.
WindowMode configured_window_mode(const QString& fullscreen_setting) {
  const QString v = fullscreen_setting.trimmed();
  if (v == "fake") return WindowMode::Fake;
  if (v == "auto") return WindowMode::Auto;
  if (v == "1") return WindowMode::FullScreen;
  return WindowMode::Windowed;
}

void set_window_control(WindowControl* window) { g_window.store(window); }

void set_configured_fullscreen(const QString& fullscreen_setting) {
  std::lock_guard lock(g_setting_mutex);
  g_setting = fullscreen_setting;
}

void enable_full_screen_mode(bool enable) {
  if (AndroidPlatform* android = android_platform()) {
    android->set_full_screen(enable);
    return;
  }
  WindowControl* window = g_window.load();
  if (!window) {
    vlog::warning("Fullscreen: no window to change");
    return;
  }
#ifdef Q_OS_IOS
  window->set_window_mode(enable ? WindowMode::FullScreen : WindowMode::Windowed);
#else
  if (enable) {
    window->set_window_mode(WindowMode::Auto);
  } else {
    QString setting;
    {
      // Copied out so the mutex is not held while the window changes mode.
      std::lock_guard lock(g_setting_mutex);
      setting = g_setting;
    }
    window->set_window_mode(configured_window_mode(setting));
  }
#endif
}

}  // namespace velquist

#pragma once
// Full-screen mode for every platform. The window itself is reached through WindowControl, implemented
// with the GUI toolkit outside the core; Android changes its system bars instead.
#include <QString>

namespace velquist {

enum class WindowMode {
  Windowed,
  FullScreen,  // the configuration's "1"
  Auto,        // full screen at the display's resolution
  Fake,        // a borderless window of the configured size
};

class WindowControl {
 public:
  virtual ~WindowControl() = default;
  virtual void set_window_mode(WindowMode mode) = 0;
};

// The window mode the configuration's "fullscreen" value names: "fake", "auto", "1"; anything else windowed.
WindowMode configured_window_mode(const QString& fullscreen_setting);

// The application's window (not owned) and its configured "fullscreen" value, set at start.
void set_window_control(WindowControl* window);
void set_configured_fullscreen(const QString& fullscreen_setting);

// On: Android hides its system bars; iOS and the desktops go full screen ("auto" on the desktops).
// Off: Android shows the bars; iOS goes windowed; the desktops return to the configured mode.
void enable_full_screen_mode(bool enable);

}  // namespace velquist

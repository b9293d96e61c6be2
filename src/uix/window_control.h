#pragma once
// Full-screen switching of the application's window (the QtQuick side of enable_full_screen_mode).
#include "util/fullscreen_wrapper.h"

#include <QPointer>
#include <QWindow>

namespace velquist {

class QuickWindowControl : public WindowControl {
 public:
  explicit QuickWindowControl(QWindow* window) : window_(window) {}
  // Auto and FullScreen: full screen at the display's resolution; Fake: a borderless window of its
  // current size; Windowed: a normal framed window. Runs on the GUI thread.
  void set_window_mode(WindowMode mode) override;

 private:
  QPointer<QWindow> window_;
};

}  // namespace velquist

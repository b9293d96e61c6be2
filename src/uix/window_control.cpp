/*
 * Applies a window mode at once when called on the GUI thread and otherwise posts the same closure
 * there.
 */
#include "uix/window_control.h"

#include "util/gui_thread.h"
#include "util/log.h"

namespace velquist {

void QuickWindowControl::set_window_mode(WindowMode mode) {
  // The closure holds a guarded pointer instead of this, so a posted change does nothing if the
  // window is destroyed before it runs.
  QPointer<QWindow> window = window_;
  auto apply = [window, mode] {
    if (!window) return;
    switch (mode) {
      case WindowMode::Auto:
      case WindowMode::FullScreen:
        window->setFlag(Qt::FramelessWindowHint, false);
        window->showFullScreen();
        break;
      case WindowMode::Fake:
        window->setFlag(Qt::FramelessWindowHint, true);
        window->showNormal();
        break;
      case WindowMode::Windowed:
        window->setFlag(Qt::FramelessWindowHint, false);
        window->showNormal();
        break;
    }
  };
  if (on_gui_thread()) {
    apply();
  } else {
    post_to_gui(apply);
  }
}

}  // namespace velquist

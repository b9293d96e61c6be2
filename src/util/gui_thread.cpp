#include "util/gui_thread.h"

#include "util/log.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <mutex>

namespace velquist {

namespace {
std::mutex g_handler_mutex;
GuiExceptionHandler g_handler;
}  // namespace

void set_gui_exception_handler(GuiExceptionHandler handler) {
  std::lock_guard lock(g_handler_mutex);
  g_handler = std::move(handler);
}

void handle_gui_exception(std::string_view where) {
  GuiExceptionHandler handler;
  {
    std::lock_guard lock(g_handler_mutex);
    handler = g_handler;
  }
  try {
    if (handler) {
      handler(where);
      return;
    }
  } catch (...) {
    // A failing handler falls back to the plain log line below.
  }
  vlog::log_exception(spdlog::level::err, where);
}

void post_to_gui(std::function<void()> fn) {
  auto* app = QCoreApplication::instance();
  if (!app) {
    vlog::warning("post_to_gui: no application object; call dropped");
    return;
  }
  QMetaObject::invokeMethod(
      app,
      [fn = std::move(fn)] {
        try {
          fn();
        } catch (...) {
          handle_gui_exception("post_to_gui: callback failed: ");
        }
      },
      Qt::QueuedConnection);
}

void run_on_gui(std::function<void()> fn) {
  if (on_gui_thread()) {
    fn();
  } else {
    post_to_gui(std::move(fn));
  }
}

bool on_gui_thread() {
  auto* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

}  // namespace velquist

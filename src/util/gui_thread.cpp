#include "util/gui_thread.h"

#include "util/log.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace velquist {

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
          vlog::log_exception(spdlog::level::err, "post_to_gui: callback failed: ");
        }
      },
      Qt::QueuedConnection);
}

bool on_gui_thread() {
  auto* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

}  // namespace velquist

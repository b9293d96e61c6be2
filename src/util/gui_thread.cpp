#include "util/gui_thread.h"

#include "util/log.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <mutex>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace velquist {

namespace {
std::mutex g_handler_mutex;
GuiExceptionHandler g_handler;

// The posted calls travel as events of their own to a receiver on the GUI thread. Qt's queue lives in a
// library the thread checker does not see; these marks tell it what the queue guarantees: a post happens
// before its call and before the event is deleted.
[[maybe_unused]] char g_post_queue;
inline void queue_release() {
#if defined(__SANITIZE_THREAD__)
  __tsan_release(&g_post_queue);
#endif
}
inline void queue_acquire() {
#if defined(__SANITIZE_THREAD__)
  __tsan_acquire(&g_post_queue);
#endif
}

QEvent::Type posted_call_type() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

class PostedCall : public QEvent {
 public:
  explicit PostedCall(std::function<void()> f) : QEvent(posted_call_type()), fn(std::move(f)) {}
  ~PostedCall() override { queue_acquire(); }
  std::function<void()> fn;
};

class PostedCallReceiver : public QObject {
 public:
  bool event(QEvent* e) override {
    queue_acquire();  // before the event is read at all
    if (e->type() != posted_call_type()) return QObject::event(e);
    try {
      static_cast<PostedCall*>(e)->fn();
    } catch (...) {
      handle_gui_exception("post_to_gui: callback failed: ");
    }
    return true;
  }
};

std::mutex g_receiver_mutex;
PostedCallReceiver* g_receiver = nullptr;

// The receiver on the application's thread, made at the first post and gone with the application (its
// undelivered calls with it). Under g_receiver_mutex, which posts hold too, so that none reaches a
// receiver being deleted.
QObject* posted_call_receiver(QCoreApplication* app) {
  if (!g_receiver) {
    auto* receiver = new PostedCallReceiver;
    receiver->moveToThread(app->thread());
    QObject::connect(app, &QObject::destroyed, [receiver] {
      {
        std::lock_guard lock(g_receiver_mutex);
        if (g_receiver == receiver) g_receiver = nullptr;
      }
      delete receiver;
    });
    g_receiver = receiver;
  }
  return g_receiver;
}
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
  auto* call = new PostedCall(std::move(fn));
  queue_release();
  std::lock_guard lock(g_receiver_mutex);
  QCoreApplication::postEvent(posted_call_receiver(app), call);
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

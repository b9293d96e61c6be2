#include "views/app/crash_handler.h"

#include "sentry/sentry_handler.h"
#include "util/gui_thread.h"
#include "util/log.h"

#include <QSocketNotifier>

#include <csignal>
#include <exception>

#include <fcntl.h>
#include <unistd.h>

namespace velquist {

CrashHandler::CrashHandler(Reporter reporter) : reporter_(std::move(reporter)) {
  if (!reporter_) reporter_ = [](std::string_view) { return sentry_handle(); };
}

CrashHandler::Answer CrashHandler::handle_exception(std::string_view where) {
  try {
    const auto error = std::current_exception();
    const std::string text = error ? exception_text(error) : std::string("unknown error");
    vlog::critical("CrashHandler: {}{}", where, text);
    // No interpreter traceback exists here; the origin stands in for it.
    vlog::critical("CrashHandler: raised in: {}", where.empty() ? std::string_view("GUI thread") : where);
    reporter_(where);
  } catch (...) {
    // Never let the handler itself end the loop.
  }
  return Answer::Pass;
}

void CrashHandler::handle_interrupt(const std::function<void()>& stop) {
  vlog::info("CrashHandler: keyboard interrupt, stopping the application");
  if (stop) stop();
}

void CrashHandler::install() {
  set_gui_exception_handler([this](std::string_view where) { handle_exception(where); });
}

void CrashHandler::uninstall() { set_gui_exception_handler({}); }

VelquistGuiApplication::VelquistGuiApplication(int& argc, char** argv) : QGuiApplication(argc, argv) {}

bool VelquistGuiApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QGuiApplication::notify(receiver, event);
  } catch (...) {
    handle_gui_exception("VelquistApp: event handler failed: ");
    return false;
  }
}

namespace {
int g_signal_pipe[2] = {-1, -1};

void on_posix_signal(int) {
  const char c = 1;
  [[maybe_unused]] auto n = ::write(g_signal_pipe[1], &c, 1);
}
}  // namespace

void install_interrupt_handler(std::function<void()> on_signal) {
  if (g_signal_pipe[0] >= 0) return;
  if (::pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    vlog::warning("VelquistApp: no interrupt handler: pipe failed");
    return;
  }
  auto* notifier = new QSocketNotifier(g_signal_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [on_signal = std::move(on_signal)] {
    char buf[16];
    while (::read(g_signal_pipe[0], buf, sizeof buf) > 0) {
    }
    on_signal();
  });
  struct sigaction sa {};
  sa.sa_handler = on_posix_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace velquist

#pragma once
// What happens to an exception that escapes a handler on the GUI thread: it is logged at critical level
// with the stack where it was raised, and handed to the crash reporter with that stack, and the event loop
// goes on (the failing action is simply not completed). Ctrl+C on the console is not an error: it is
// logged and stops the application.
//
// By the time a handler catches an exception its stack is unwound, so the stack is taken where it is
// raised: once a handler is installed, every raise on every thread records its return addresses (a few
// microseconds; names are looked up only when a trace is written), and the crash reporter is given
// raised_stack_of, so what a worker thread reports carries the stack too.
#include "sentry/crash_report_client.h"

#include <QGuiApplication>

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace velquist {

// The stack where the exception being handled was raised, innermost frame first, when this thread
// recorded it (once a CrashHandler is installed); empty otherwise. Call in a catch block.
CrashStack raised_exception_stack();
// The same for an error caught earlier, on the thread that raised it (among its latest few raises).
CrashStack raised_stack_of(std::exception_ptr error);
// "#0 function at file:line" lines, innermost first.
std::string format_crash_stack(const CrashStack& stack);

class CrashHandler {
 public:
  enum class Answer { Pass };
  // Reports the exception being handled with its stack (empty when unknown); answers whether a report
  // went out. By default sentry_handle.
  using Reporter = std::function<bool(std::string_view where, const CrashStack& stack)>;

  explicit CrashHandler(Reporter reporter = {});

  // Call inside a catch block. Logs the error, its origin and the stack where it was raised at critical
  // level and reports them.
  Answer handle_exception(std::string_view where);
  // A stop signal (SIGINT: Ctrl+C, SIGTERM: a request to end, as a service manager or `kill` sends it):
  // logged by its name at info level, then `stop` runs.
  void handle_interrupt(int signal, const std::function<void()>& stop);

  // Makes this handler the GUI thread's exception handler (posted calls, frame-clock callbacks and, with
  // VelquistGuiApplication, every event handler). Not owned; uninstall before it is destroyed.
  void install();
  static void uninstall();

 private:
  Reporter reporter_;
};

// The application object: every event handler runs inside a guard that hands an escaping exception to
// the installed GUI exception handler instead of ending the process.
class VelquistGuiApplication : public QGuiApplication {
  Q_OBJECT

 public:
  VelquistGuiApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// Turns SIGINT and SIGTERM into a queued call of `on_signal` with the signal's number on the GUI thread
// (through a self-pipe), so Ctrl+C or a termination request shuts the application down in order. Call
// once, after the application object exists.
void install_interrupt_handler(std::function<void(int signal)> on_signal);

}  // namespace velquist

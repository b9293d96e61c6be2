#pragma once
// What happens to an exception that escapes a handler on the GUI thread: it is logged at critical level
// and handed to the crash reporter, and the event loop goes on (the failing action is simply not
// completed). Ctrl+C on the console is not an error: it is logged and stops the application.
#include <QGuiApplication>

#include <functional>
#include <string_view>

namespace velquist {

class CrashHandler {
 public:
  enum class Answer { Pass };
  // Reports the exception being handled; answers whether a report went out. By default sentry_handle.
  using Reporter = std::function<bool(std::string_view where)>;

  explicit CrashHandler(Reporter reporter = {});

  // Call inside a catch block. Logs the error and its origin at critical level and reports it.
  Answer handle_exception(std::string_view where);
  // Ctrl+C: logged at info level, then `stop` runs.
  void handle_interrupt(const std::function<void()>& stop);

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

// Turns SIGINT and SIGTERM into a queued call of `on_signal` on the GUI thread (through a self-pipe), so
// Ctrl+C shuts the application down in order. Call once, after the application object exists.
void install_interrupt_handler(std::function<void()> on_signal);

}  // namespace velquist

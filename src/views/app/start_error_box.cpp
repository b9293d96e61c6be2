/*
 * Shows the message of a failed start in a small window and blocks in the event loop until it
 * closes. It makes a GUI application when none exists, and returns false before the loop wherever
 * the window would not be seen or could not be built.
 */
#include "views/app/start_error_box.h"

#include "uix/software_forms.h"
#include "util/log.h"
#include "views/app/main_screens.h"
#include "views/app/scene_graph_choice.h"
#include "views/app/startup.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QStringList>
#include <QUrl>

#include <cctype>
#include <memory>

#include <unistd.h>

namespace velquist {

namespace {

// The test control of the window: "ok" closes it, "screenshot <path>" saves it.
void start_error_test_control(QQuickWindow* window) {
  auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, window);
  // The buffer lives in the lambda between reads, since a line may arrive in pieces: "o" and then
  // "k\n" acts as "ok" on the second read.
  QObject::connect(notifier, &QSocketNotifier::activated, window, [window, notifier, pending = QByteArray()]() mutable {
    char chunk[1024];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    // At end of input the descriptor stays readable, so a notifier left enabled would fire without
    // pause.
    if (n <= 0) {
      notifier->setEnabled(false);
      return;
    }
    pending.append(chunk, n);
    for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
      const QString line = QString::fromUtf8(pending.left(end)).trimmed();
      pending.remove(0, end + 1);
      if (line == QLatin1String("ok")) {
        window->close();
      } else if (line.startsWith(QLatin1String("screenshot "))) {
        // Takes everything after the first space, which keeps a path with spaces whole.
        const QString path = line.section(' ', 1);
        const bool ok = window->grabWindow().save(path);
        vlog::info("VelquistApp: screenshot {} {}", path.toStdString(), ok ? "saved" : "failed");
      }
    }
  });
}

}  // namespace

bool show_start_error(const std::string& line, int& argc, char** argv) {
  // Declared before the engine so that it is destroyed after it.
  std::unique_ptr<QGuiApplication> own;
  if (!QCoreApplication::instance()) {
    QStringList args;
    for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    // Nobody would see it; and the toolkit's own start would add its lines after the one that matters.
    if (!windows_reach_a_user(args)) return false;
    QQuickStyle::setStyle("Material");
    // Lives to the end of this block, so the toolkit's messages are held back only around the
    // application's start.
    WindowSystemStart window_system;
    own = std::make_unique<QGuiApplication>(argc, argv);
    apply_scene_graph_choice();
  }
  // An existing instance may be a plain core application, which cannot open windows.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
  // Nobody sees a window drawn offscreen.
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("offscreen") || platform.startsWith(QLatin1String("minimal"))) return false;

  std::string text = line;
  // Ten is the length of the prefix: "velquist: there is no display" becomes "There is no
  // display".
  if (text.starts_with("velquist: ")) text.erase(0, 10);
  if (!text.empty()) text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
  QQmlApplicationEngine engine;
  use_software_forms(engine);
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  engine.setInitialProperties({{QStringLiteral("message"), QString::fromStdString(text)}});
  engine.load(QUrl(MainScreens::qml_base() + QStringLiteral("views/app/StartErrorWindow.qml")));
  // A failed load leaves no root objects.
  auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  if (!window) return false;
  use_software_forms(*window);
  QObject::connect(
      window, &QQuickWindow::frameSwapped, window, [text] { vlog::info("VelquistApp: start error shown: {}", text); },
      Qt::SingleShotConnection);
  if (qEnvironmentVariableIsSet("VELQUIST_TEST_CONTROL")) start_error_test_control(window);
  // Closing the window must end exec, even if an existing application had turned this off.
  QGuiApplication::setQuitOnLastWindowClosed(true);
  QGuiApplication::exec();
  return true;
}

}  // namespace velquist

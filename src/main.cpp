// Entry point: answers --help and --version, checks that a window can be opened and holds the data
// folder, sets up the GUI toolkit and the crash reporter, builds the application object and runs the
// event loop until the application stops. A start that cannot go on ends with one line on standard error
// (what is wrong, what to do) and status 1.
#include "sentry/sentry_handler.h"
#include "theme/fonts.h"
#include "util/frame_clock.h"
#include "util/log.h"
#include "vantri/connection_params.h"
#include "version.h"
#include "views/app/app_args.h"
#include "views/app/crash_handler.h"
#include "views/app/startup.h"
#include "views/app/velquist_app.h"

#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

Q_IMPORT_QML_PLUGIN(VelquistPlugin)

namespace {

int startup_failed(const std::string& line) {
  spdlog::default_logger()->flush();
  std::fputs((line + "\n").c_str(), stderr);
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  using namespace velquist;
  QCoreApplication::setApplicationName("velquist");
  QCoreApplication::setOrganizationName("Tavrin");
  QCoreApplication::setApplicationVersion(QString::fromStdString(version_string()));
  QStringList args;
  for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  // Answered before anything starts: no window, no display, no data folder.
  if (auto text = app_info_text(args)) {
    std::fputs(text->c_str(), stdout);
    return 0;
  }
  vlog::init(spdlog::level::info);

  std::unique_ptr<FolderLock> data_folder;
  std::string data_dir;
  try {
    if (auto problem = display_problem(args)) throw StartupError(*problem);
    data_dir = default_data_folder();
    data_folder = hold_data_folder(data_dir);
  } catch (const StartupError& e) {
    return startup_failed(e.what());
  }

  QQuickStyle::setStyle("Material");
  std::unique_ptr<VelquistGuiApplication> app;
  {
    WindowSystemStart window_system;
    app = std::make_unique<VelquistGuiApplication>(argc, argv);
  }
  // The desktop's menu entry (velquist.desktop) names the window's program and icon.
  QGuiApplication::setDesktopFileName("velquist");
  // Escape goes to the application's own handler; closing the last window ends the loop.
  app->setQuitOnLastWindowClosed(true);

  sentry_init(version_string());
  register_fonts();
  try {
    VelquistAppOptions options;
    options.user_data_dir = data_dir;
    VelquistApp velquist_app(VANTRI_CONNECTION(), app->arguments(), options);
    install_interrupt_handler([&velquist_app](int signal) {
      velquist_app.crash_handler().handle_interrupt(signal, [&velquist_app] { velquist_app._shutdown_app(); });
    });
    const QSize size = velquist_app.app_args().size;
    vlog::info("VelquistApp: starting version {} at {}x{}", version_string(), size.width(), size.height());
    if (!velquist_app.start()) return startup_failed("velquist: the window could not be built; the lines above say why");
    const int rc = app->exec();
    const bool stopped = velquist_app.on_stop();
    vlog::info("VelquistApp: event loop ended");
    sentry_shutdown();
    if (!stopped) {
      // A link thread that does not let go must not keep the process alive: what matters is on disk.
      velquist_app.settings().userPrefs().wait_for_saves();
      spdlog::default_logger()->flush();
      std::_Exit(rc);
    }
    return rc;
  } catch (const StartupError& e) {
    return startup_failed(e.what());
  } catch (...) {
    // Anything else that ends the start: reported when a crash-report client is configured, and said.
    vlog::log_exception(spdlog::level::critical, "VelquistApp: ");
    sentry_handle();
    sentry_shutdown();
    std::string what = "an unknown error";
    try {
      throw;
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    return startup_failed("velquist: the program stopped at start: " + what +
                          ". The lines above say more; reinstalling the program may help");
  }
}

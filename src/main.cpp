// Entry point: sets up the GUI toolkit and the crash reporter, builds the application object and runs
// the event loop until the application stops.
#include "sentry/sentry_handler.h"
#include "theme/fonts.h"
#include "util/frame_clock.h"
#include "util/log.h"
#include "vantri/connection_params.h"
#include "version.h"
#include "views/app/app_args.h"
#include "views/app/crash_handler.h"
#include "views/app/velquist_app.h"

#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdlib>
#include <exception>

Q_IMPORT_QML_PLUGIN(VelquistPlugin)

int main(int argc, char* argv[]) {
  using namespace velquist;
  vlog::init(spdlog::level::info);
  QQuickStyle::setStyle("Material");
  VelquistGuiApplication app(argc, argv);
  app.setApplicationName("velquist");
  app.setOrganizationName("Tavrin");
  app.setApplicationVersion(QString::fromStdString(version_string()));
  // Escape goes to the application's own handler; closing the last window ends the loop.
  app.setQuitOnLastWindowClosed(true);

  sentry_init(version_string());
  register_fonts();
  try {
    VelquistApp velquist_app(VANTRI_CONNECTION(), app.arguments());
    install_interrupt_handler([&velquist_app](int signal) {
      velquist_app.crash_handler().handle_interrupt(signal, [&velquist_app] { velquist_app._shutdown_app(); });
    });
    const QSize size = velquist_app.app_args().size;
    vlog::info("VelquistApp: starting version {} at {}x{}", version_string(), size.width(), size.height());
    if (!velquist_app.start()) return 1;
    const int rc = app.exec();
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
  } catch (...) {
    // An error during start-up: reported when a crash-report client is configured, else raised again.
    if (!sentry_handle()) throw;
    vlog::log_exception(spdlog::level::critical, "VelquistApp: ");
    sentry_shutdown();
    return 1;
  }
}

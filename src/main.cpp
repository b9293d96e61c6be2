// Entry point: answers --help and --version, checks that a window can be opened and holds the data
// folder, sets up the GUI toolkit (and how it draws: views/app/scene_graph_choice.h) and the crash
// reporter, builds the application object and runs the event loop until the application stops. A start
// that cannot go on ends with one line on standard error (what is wrong, what to do), shown in a small
// window too where a display shows one, and status 1; a second start on the data folder brings the
// running program's window up and ends with status 0.
#include "sentry/sentry_handler.h"
#include "theme/fonts.h"
#include "util/frame_clock.h"
#include "util/log.h"
#include "vantri/connection_params.h"
#include "version.h"
#include "views/app/app_args.h"
#include "views/app/crash_handler.h"
#include "views/app/scene_graph_choice.h"
#include "views/app/second_start.h"
#include "views/app/start_error_box.h"
#include "views/app/startup.h"
#include "views/app/velquist_app.h"

#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

Q_IMPORT_QML_PLUGIN(VelquistPlugin)

namespace {

int startup_failed(const std::string& line) {
  spdlog::default_logger()->flush();
  std::fputs((line + "\n").c_str(), stderr);
  std::fflush(stderr);
  return 1;
}

// The line shown in a small window too where a display shows one: a start from the desktop's menu has no
// standard error to read.
void show_failure(const std::string& line, int& argc, char** argv) {
  try {
    velquist::show_start_error(line, argc, argv);
  } catch (...) {
    velquist::vlog::log_exception(spdlog::level::err, "VelquistApp: the start error could not be shown: ");
  }
}

int startup_failed_shown(const std::string& line, int& argc, char** argv) {
  startup_failed(line);
  show_failure(line, argc, argv);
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

  if (auto problem = display_problem(args)) return startup_failed(*problem);
  std::unique_ptr<FolderLock> data_folder;
  const std::string data_dir = default_data_folder();
  // Where this program will listen for a second start: noted in the lock, for one to find it whatever its
  // runtime folder, and where it listens, one path for both.
  const std::string raise_socket = raise_socket_path(data_dir);
  try {
    data_folder = hold_data_folder(data_dir, raise_socket);
  } catch (const DataFolderInUse& e) {
    // The running program's window comes to the front, which tells the user all: this start handed over
    // and ends without a failure. Only when the hand-over fails is the second start a failed one. The
    // desktop's activation token goes along, without which a Wayland compositor keeps the window behind.
    // A program that has only just taken the folder is waited for a moment, until it listens.
    if (hand_over_to_running_program(data_dir, e, desktop_activation_token())) {
      spdlog::default_logger()->flush();
      std::fputs(("velquist: the program is already running with the data folder " + data_dir +
                  "; its window is in front now\n")
                     .c_str(),
                 stdout);
      return 0;
    }
    return startup_failed_shown(e.what(), argc, argv);
  } catch (const StartupError& e) {
    return startup_failed_shown(e.what(), argc, argv);
  }

  QQuickStyle::setStyle("Material");
  std::unique_ptr<VelquistGuiApplication> app;
  {
    WindowSystemStart window_system;
    app = std::make_unique<VelquistGuiApplication>(argc, argv);
  }
  // Before the first window: OpenGL drawn by the processor draws the window with the software scene graph.
  apply_scene_graph_choice();
  // The toolkit took the user's locale for the C library; its messages (the reasons the program quotes
  // from the system, in its own English sentences, the toolkit's file errors among them) stay English. No
  // translation of the toolkit's own texts is loaded either.
#ifdef LC_MESSAGES
  std::setlocale(LC_MESSAGES, "C");
#endif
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
    install_interrupt_handler([&velquist_app](int signal) { velquist_app.on_interrupt(signal); });
    const QSize size = velquist_app.app_args().size;
    vlog::info("VelquistApp: starting version {} at {}x{}", version_string(), size.width(), size.height());
    if (!velquist_app.start()) {
      return startup_failed_shown("velquist: the window could not be built; the lines above say why", argc, argv);
    }
    // A second start on this data folder brings this window up.
    std::unique_ptr<RaiseServer> raise_server;
    if (data_folder->state() == FolderLock::State::Held) {
      raise_server = std::make_unique<RaiseServer>(
          raise_socket, [&velquist_app](const std::string& token) { velquist_app.raise_window(token); });
    }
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
    return startup_failed_shown(e.what(), argc, argv);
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
    return startup_failed_shown("velquist: the program stopped at start: " + what +
                                    ". The lines above say more; reinstalling the program may help",
                                argc, argv);
  }
}

/*
 * Runs the whole application inside a test, against a fake logger on a pseudo-terminal or a local
 * socket. The constructor makes the logger; start() then writes the preferences, chooses the
 * transport, builds the application and waits until the requested parts are ready. No event loop
 * runs: time passes only through pass(), which moves the fixture's clock by one frame and handles
 * the events due, and most waits are built on it through frames_until(). Items are found by
 * walking the window's visible items, and a click first waits until a user could really press the
 * item.
 */
#include "support/ui/app_fixture.h"

#include "comms/comms_factory.h"
#include "comms/socket/socket_comms.h"
#include "comms/socket/socket_connection.h"
#include "datastore/caching_analysis_datastore.h"
#include "support/fake_bootloader.h"
#include "support/fake_key_store.h"
#include "support/pulled_transport.h"
#include "support/test_paths.h"
#include "support/ui/input.h"
#include "support/ui/render.h"
#include "support/wait.h"
#include "theme/fonts.h"
#include "uix/toast.h"
#include "vantri/connection_params.h"
#include "vantri_api/registration.h"
#include "views/app/velquist_app.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace velquist::test {

namespace {

// The class names of an object and its bases, QML types included ("HelpBubble_QMLTYPE_3", ...).
bool derives_from(const QObject* object, const char* prefix) {
  // The number at the end of a QML class name is generated, so a prefix is compared where
  // inherits() would need the exact name.
  for (const QMetaObject* m = object->metaObject(); m; m = m->superClass()) {
    if (QByteArray(m->className()).startsWith(prefix)) return true;
  }
  return false;
}

// A popup's item is a child item of the window's overlay while it is shown; its object parent is the
// popup (the dialog or menu with its title and object name).
QObject* popup_of(QQuickItem* item) {
  // Both classes are private to Qt, so they are recognised by name instead of by a cast.
  if (!item->inherits("QQuickPopupItem")) return nullptr;
  QObject* popup = item->parent();
  return popup && popup->inherits("QQuickPopup") ? popup : nullptr;
}

// The name a test sees in popups(): the title, else the object name, else the content's object
// name, else the class name. A title of blanks counts as none.
std::string name_of(const QObject* shown) {
  const QString title = shown->property("title").toString();
  if (!title.trimmed().isEmpty()) return title.toStdString();
  if (!shown->objectName().isEmpty()) return shown->objectName().toStdString();
  // A dialog without a title: what it shows.
  if (auto* content = shown->property("content").value<QObject*>(); content && !content->objectName().isEmpty()) {
    return content->objectName().toStdString();
  }
  return shown->metaObject()->className();
}

void collect_popups(QQuickItem* item, std::vector<std::string>& out) {
  // A hidden item ends the walk for everything below it.
  if (!item || !item->isVisible()) return;
  if (QObject* popup = popup_of(item)) {
    out.push_back(name_of(popup));
  } else if (derives_from(item, "CenteredBubble") || derives_from(item, "PopupMenu") ||
             derives_from(item, "PopupEditMenu")) {
    out.push_back(name_of(item));
    // What a bubble or menu holds is not listed separately, whereas the walk goes on below a
    // popup.
    return;
  }
  for (QQuickItem* child : item->childItems()) collect_popups(child, out);
}

// Matches the whole text. Parents come before their children, so when a control and the label
// inside it carry the same text, the label is the later entry.
void collect_texts(QQuickItem* item, const QString& text, std::vector<QQuickItem*>& out) {
  if (!item || !item->isVisible()) return;
  if (item->property("text").toString() == text) out.push_back(item);
  for (QQuickItem* child : item->childItems()) collect_texts(child, text, out);
}

// Preferences as a run that finished the setup wizard left them, with the test's own sections.
void store_preferences(const std::string& user_dir, Json sections, Json dict_sections, bool first_start, bool tips_seen) {
  // This overrides a value the test gave, unlike the help topics below, where the test's own entry
  // is kept.
  if (!first_start) sections["setup"]["setup_enabled"] = "False";
  if (tips_seen) {
    const Json texts = json::parse_lenient(json::read_file(std::string(VELQUIST_SOURCE_DIR) + "/resource/help/help_text.json"));
    for (const auto& [topic, text] : texts.items()) {
      if (!sections["help"].contains(topic)) sections["help"][topic] = "False";
    }
  }
  // With nothing to store no file is written, so the application meets a folder without
  // preferences.
  if (sections.empty() && dict_sections.empty()) return;
  Json document = std::move(dict_sections);
  // Set last, so it replaces a "general_prefs" among the other sections.
  document["general_prefs"] = std::move(sections);
  json::write_file_atomic(std::filesystem::path(user_dir) / "prefs.json", json::to_file(document));
}

}  // namespace

AppFixture::AppFixture(AppFixtureOptions options) : options_(std::move(options)) {
  // The style and the fonts the program's entry point sets: the controls are drawn and sized as a user
  // sees them. The style is taken once per process, before the first control is built.
  static const bool styled = [] {
    // The static's initialiser runs this for the first fixture of the process only.
    QQuickStyle::setStyle("Material");
    register_fonts();
    return true;
  }();
  (void)styled;
  // Notices of earlier tests in this process are not this application's.
  Toast::instance()->reset();
  // The bootloader wins when Wi-Fi is asked for too. The logger is moved out of the options, so
  // from here on the members pty_, boot_pty_ and wifi_ tell which kind there is.
  if (options_.logger && options_.bootloader) {
    boot_pty_ = std::make_unique<FakeLoggerWithBootloaderPty>(std::move(*options_.logger));
  } else if (options_.logger && options_.over_wifi) {
    FakeWifiOptions wifi;
    wifi.tcp_port = 0;     // a port of its own: tests run side by side
    wifi.beacon = false;  // the application is given the address
    wifi_ = std::make_unique<FakeLoggerWifi>(std::move(*options_.logger), wifi);
  } else if (options_.logger) {
    pty_ = std::make_unique<FakeLoggerPty>(std::move(*options_.logger));
  }
}

std::string AppFixture::port() const {
  // Empty without a logger and over Wi-Fi, where there is no terminal.
  if (pty_) return pty_->path();
  return boot_pty_ ? boot_pty_->path() : std::string();
}

AppFixture::~AppFixture() {
  // The application goes first, so its link has ended before the terminal at the other end is
  // closed.
  app_.reset();
  vantri::unregister_vantri_application();
  pty_.reset();
  boot_pty_.reset();
  // What the application let go of on its way out is deleted before the next test.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

// Lets a test look at what the application left behind; afterwards window() and shown() answer
// null and current_screen() an empty string.
void AppFixture::end_app() { app_.reset(); }

std::shared_ptr<PulledTransport> AppFixture::cable() const {
  // The transport factory sets cable_ when the application asks for a transport, so it is null
  // until then and is read under the lock.
  std::lock_guard lock(cable_mutex_);
  return cable_;
}

std::string AppFixture::user_dir() const { return dir_.path().toStdString(); }

void AppFixture::select_laps(std::int64_t session, const Json& laps) {
  // For session 7 with laps 1 and 2 the stored text holds {"sessions": {"7": {"selected_laps": [1,
  // 2]}}}; it replaces the earlier selection instead of adding to it.
  app_->settings().userPrefs().set_pref("analysis_preferences", "selected_sessions_laps",
                                        json::to_wire(Json{{"sessions", {{std::to_string(session), {{"selected_laps", laps}}}}}}));
}

std::int64_t AppFixture::import_session(const std::string& log_path, const std::string& name, const Json& laps) {
  const std::int64_t session = app_->analysis_datastore().import_datalog(log_path, name);
  select_laps(session, laps);
  return session;
}

QQuickWindow* AppFixture::window() const { return app_ ? app_->window() : nullptr; }

// Each step returns false once its wait has failed, so a test should stop there. The order
// matters: the preferences must be in the folder before the application is built, and the hooks
// run at fixed points between the steps.
bool AppFixture::start() {
  Json preferences = options_.preferences;
  store_preferences(user_dir(), std::move(preferences), options_.dict_preferences, options_.first_start, options_.tips_seen);
  VelquistAppOptions app_options;
  app_options.user_data_dir = user_dir();
  app_options.base_dir = VELQUIST_SOURCE_DIR;
  app_options.key_store = std::make_shared<FakeKeyStore>();
  // A quit is counted, so the test process goes on.
  app_options.quit = [this] { ++quits_; };
  if (options_.link_timings) app_options.link_timings = *options_.link_timings;
  // A wrapper given by the test takes precedence; cable() then stays null, and restart_logger()
  // and replace_logger() refuse to work.
  if (options_.pulled_cable && !options_.wrap_transport) {
    options_.wrap_transport = [this](std::shared_ptr<Comms> made) {
      auto cable = std::make_shared<PulledTransport>(made, std::vector<std::string>{port()});
      // The cable is armed before it is stored and handed over, so the chosen command already
      // fails on its first write.
      if (!options_.cable_pulled_at.empty()) cable->pull_at(options_.cable_pulled_at);
      std::lock_guard lock(cable_mutex_);
      cable_ = cable;
      return std::shared_ptr<Comms>(cable);
    };
  }
  // The port number is captured by value, so this factory does not depend on the fixture. When
  // neither branch applies, the application makes its transport itself.
  if (wifi_ && !options_.wrap_transport) {
    app_options.transport_factory = [port = wifi_->tcp_port()](std::optional<std::string>, std::optional<std::string>) {
      SocketConnectionOptions connection;
      connection.port = port;
      return std::shared_ptr<Comms>(
          std::make_shared<SocketComm>(std::make_shared<SocketConnection>(connection), std::string("127.0.0.1")));
    };
  } else if (options_.wrap_transport) {
    app_options.transport_factory = [wrap = options_.wrap_transport](std::optional<std::string> port,
                                                                      std::optional<std::string> type) {
      return wrap(comms_factory(std::move(port), std::move(type)));
    };
  }
  // Without a terminal the application is given a path that does not exist, so no real device of
  // the machine is named.
  const QString port = this->port().empty() ? QStringLiteral("/nonexistent/tty") : QString::fromStdString(this->port());
  const QSize size = options_.window_size;
  // Runs after the preferences are written and before anything reads them, so a hook can still
  // change or damage files in the folder.
  if (options_.before_built) options_.before_built(user_dir());
  app_ = std::make_unique<VelquistApp>(
      ConnectionParams{"", "", options_.cloud_address, ""}, QStringList{"velquist", "--port", port, "--size", QString("%1x%2").arg(size.width()).arg(size.height())},
      app_options);
  // The last chance to adjust the application before start() builds its window.
  if (options_.built) options_.built(*app_);
  EXPECT_TRUE(app_->settings().userPrefs().wait_until_loaded(10.0));
  // A plain wait_until(): there is no window yet, so the fixture's clock need not move.
  if (!wait_until([&] { return app_->settings().userPrefs().first_load_finished(); }, WAIT, "the preferences loaded")) {
    return false;
  }
  if (!app_->start()) {
    ADD_FAILURE() << "the application's window was not built";
    return false;
  }
  // Left empty when any start screen will do; only a first start must land on the setup view.
  const std::string first = options_.first_start ? VelquistApp::VIEW_SETUP : "";
  if (!frames_until([&] { return !app_->current_view().empty(); }, "the start screen")) return false;
  if (!first.empty() && app_->current_view() != first) {
    ADD_FAILURE() << "started on " << app_->current_view() << ", not " << first;
    return false;
  }
  // The store opens on a thread of its own: what is stored before that ends would go with it.
  if (options_.wait_for_store) {
    // A test of a store that cannot open waits for the failure instead, so that it too begins from
    // a settled state.
    if (options_.store_opens) {
      if (!frames_until([&] { return app_->analysis_datastore().is_open(); }, "the session store open")) return false;
    } else if (!frames_until([&] { return app_->analysis_datastore().open_failed(); },
                             "the session store failing to open")) {
      return false;
    }
  }
  // The log line is the sign that the configuration has been read, which comes later than the
  // connection itself. Skipped without a logger, or when the test expects it not to connect.
  if ((!this->port().empty() || wifi_) && options_.logger_connects && !frames_until([&] { return log_.contains("VelquistApp: configuration read"); },
                            "the logger connected and its configuration read")) {
    return false;
  }
  return true;
}

// One turn of the program: clock callbacks first, then the events they and other threads posted,
// then deferred deletions. The time measured is real time, so longest_pass_ shows the longest the
// GUI thread was kept busy by one frame.
void AppFixture::pass() {
  const auto start = std::chrono::steady_clock::now();
  clock_.advance(FRAME);
  QCoreApplication::processEvents();
  // The program's event loop deletes what was let go (deleteLater) at its next turn; events handled from
  // here leave what the clock's callbacks let go alone, which would outlive its owner's models.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  longest_pass_ = std::max(longest_pass_, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

// A frame runs before each check, so a condition is judged on what that frame left, even if it
// held beforehand. `what` names the condition for the wait's report.
bool AppFixture::frames_until(const std::function<bool()>& done, const std::string& what) {
  return wait_until(
      [&] {
        pass();
        return done();
      },
      WAIT, what);
}

bool AppFixture::restart_logger(const std::function<void(FakeLogger&)>& while_off) {
  const std::shared_ptr<PulledTransport> link = cable();
  // logger_off() uses the cable without checking it, so both callers check here first.
  if (!link || !logger()) {
    ADD_FAILURE() << "restart_logger needs the logger on a pulled cable (options pulled_cable)";
    return false;
  }
  FakeLogger& fake = logger()->logger();
  if (!logger_off()) return false;
  fake.restart();
  if (while_off) while_off(fake);
  // Read while the cable is still unplugged: if 120 samples were sent so far, a 121st can only
  // reach the application over the new connection.
  const int sent = fake.samples_sent();
  link->plug_in();
  return frames_until([&] { return app_->vq_api().connected() && fake.samples_sent() > sent; },
                      "the logger on again, sending samples");
}

bool AppFixture::replace_logger(const FakeLogger& other) {
  const std::shared_ptr<PulledTransport> link = cable();
  if (!link || !logger()) {
    ADD_FAILURE() << "replace_logger needs the logger on a pulled cable (options pulled_cable)";
    return false;
  }
  // The object stays the same and takes on the other's state, so the terminal and references to
  // the logger remain valid.
  FakeLogger& fake = logger()->logger();
  if (!logger_off()) return false;
  fake.become(other);
  link->plug_in();
  // It has received nothing before: the version question it answers is the search that finds it.
  return frames_until([&] { return fake.count("getVer") > 0 && app_->vq_api().connected(); }, "the other logger found");
}

// Relies on the application asking for the status by itself: the next such request fails and takes
// the link down. Both conditions are awaited, because the cable is pulled during the write and the
// application notices only afterwards.
bool AppFixture::logger_off() {
  const std::shared_ptr<PulledTransport> link = cable();
  link->pull_at("getStatus");
  return frames_until([&] { return link->pulled() && !app_->vq_api().connected(); }, "the logger off");
}

// Counts from now: after 5 earlier requests, n = 2 waits for the 7th. It needs a fake logger,
// which it does not check.
bool AppFixture::status_requests(int n) {
  FakeLogger& fake = logger()->logger();
  const int from = fake.count("getStatus");
  return frames_until([&] { return fake.count("getStatus") >= from + n; }, std::to_string(n) + " status requests");
}

AppFixtureOptions AppFixtureOptions::with_idle_logger(FakeLogger logger) {
  logger.serve_configuration(FakeLogger::fixture("config/lgxcfg_minimal.logger.json"));
  logger.set_status(FakeLogger::logging_status(0));
  AppFixtureOptions options;
  options.logger.emplace(std::move(logger));
  return options;
}

AppFixtureOptions AppFixtureOptions::with_rich_logger() {
  AppFixtureOptions options;
  options.logger.emplace(FakeLogger::with_configuration(FakeLogger::fixture("config/lgxcfg_rich.logger.json")));
  return options;
}

AppFixtureOptions AppFixtureOptions::on_lap_timing(FakeLogger logger) {
  AppFixtureOptions options;
  options.logger.emplace(std::move(logger));
  options.tips_seen = true;
  // Goes through the same preferences file as a test's own sections, so it is in place before the
  // application first reads it.
  options.preferences = Json{{"dashboard_preferences", {{"last_dash_screen", "lap_timing_view"}}}};
  return options;
}

void AppFixture::frames(double seconds) {
  // `seconds` is time on the fixture's clock, not the wall's, and is rounded up to whole frames.
  for (double t = 0; t < seconds; t += FRAME) pass();
}

bool AppFixture::screens_prepared() {
  return frames_until([&] { return app_->screens_prepared(); }, "the screens built ahead");
}

std::string AppFixture::current_screen() const { return app_ ? app_->current_view() : ""; }

bool AppFixture::wait_screen(const std::string& view) {
  return frames_until([&] { return current_screen() == view; }, "the screen " + view);
}

bool AppFixture::nav(const std::string& value) {
  // The toolbar's menu button opens the side menu; its item of that value is clicked once it is open.
  QQuickItem* drawer = shown("navigation_drawer");
  QObject* controller = drawer ? drawer->property("controller").value<QObject*>() : nullptr;
  if (!controller) {
    ADD_FAILURE() << "no side menu";
    return false;
  }
  // The button is pressed only while the menu is not open, so a menu already open is used as it
  // is.
  if (controller->property("state").toString() != "open" && !click("menu_button")) return false;
  if (!frames_until([&] { return controller->property("state").toString() == "open"; }, "the side menu open")) {
    return false;
  }
  // The value serves twice: as the ending of the item's object name and as the name of the view to
  // wait for.
  if (!click(QString::fromStdString("nav_item_" + value))) return false;
  return wait_screen(value);
}

// Handles the events without moving the clock, so whatever the key starts needs frames afterwards
// to run its course.
void AppFixture::press_escape() {
  QTest::keyClick(window(), Qt::Key_Escape);
  QCoreApplication::processEvents();
}

QQuickItem* AppFixture::shown(const QString& name) const {
  if (!window()) return nullptr;
  const auto found = shown_items(window()->contentItem(), name);
  // Several items may share a name; the last one found is taken.
  return found.empty() ? nullptr : found.back();
}

QQuickItem* AppFixture::wait_shown(const QString& name) {
  QQuickItem* item = nullptr;
  // Looked up anew after each frame, so the pointer returned is from the latest check; it is null
  // when the wait ran out.
  frames_until([&] { return (item = shown(name)) != nullptr; }, name.toStdString() + " shown");
  return item;
}

bool AppFixture::gone(const QString& name) {
  return frames_until([&] { return shown(name) == nullptr; }, name.toStdString() + " gone");
}

// Waits for up to three things before pressing: the popup around the item has opened, a tip or
// notice around it has finished appearing, and no notice lies over it. Each wait runs frames, in
// which the item may be deleted, so it is watched through a QPointer and checked again before use.
// Null, as a failed wait_shown() gives, answers false.
bool AppFixture::click_item(QQuickItem* item) {
  if (!item) return false;
  // A dialog or menu takes input only once it has finished opening.
  const QPointer<QQuickItem> target(item);
  for (QQuickItem* up = item; up; up = up->parentItem()) {
    if (QObject* found = popup_of(up)) {
      // It may be closed and let go of meanwhile.
      const QPointer<QObject> popup(found);
      if (!frames_until([&] { return !popup || popup->property("opened").toBool(); }, "the dialog open")) return false;
      if (!popup || !target) {
        ADD_FAILURE() << "the dialog went before it was open";
        return false;
      }
      // Only the nearest popup counts. The walk must also end here because the frames just run may
      // have deleted `up`.
      break;
    }
  }
  // A tip or notice that has just appeared lets presses through (its `appearing`): a user presses it once
  // it has been seen.
  for (QQuickItem* up = item; up; up = up->parentItem()) {
    if (!up->property("appearing").toBool()) continue;
    const QPointer<QQuickItem> appearing(up);
    if (!frames_until([&] { return !appearing || !appearing->property("appearing").toBool(); }, "the tip or notice seen")) {
      return false;
    }
    if (!target) {
      ADD_FAILURE() << "the tip or notice went before it could be pressed";
      return false;
    }
    // As above, `up` may be gone after the wait.
    break;
  }
  // A notice the user has seen takes a press on it, whatever it hides: a user waits for it to go first.
  const auto hidden_by_notice = [&] {
    QQuickItem* notice = shown("toast");
    // Also false once the item is gone, which ends the wait below; the check after it then reports
    // the loss.
    if (!notice || !target || !Toast::instance()->showing()) return false;
    for (QQuickItem* up = target; up; up = up->parentItem()) {
      if (up == notice) return false;  // the notice itself
    }
    // Judged at the item's centre, so a notice that covers only an edge does not delay the press.
    return scene_rect(notice).contains(scene_center(target));
  };
  // Tested once without a frame, so the usual case of no notice costs no time.
  if (hidden_by_notice() && !frames_until([&] { return !hidden_by_notice(); }, "the notice over it gone")) return false;
  if (!target) {
    ADD_FAILURE() << "the item went while a notice lay over it";
    return false;
  }
  // Qualified, because the plain name would call this method again.
  test::click_item(item);
  QCoreApplication::processEvents();
  // True says that the press was sent, not that it had an effect.
  return true;
}

bool AppFixture::click(const QString& name) { return click_item(wait_shown(name)); }

bool AppFixture::click_text(const QString& text) {
  QQuickItem* item = nullptr;
  frames_until(
      [&] {
        std::vector<QQuickItem*> found;
        if (window()) collect_texts(window()->contentItem(), text, found);
        // Reset at each check, so an item found earlier and gone since is never clicked. With a
        // control and its label both matching, the label is pressed.
        item = found.empty() ? nullptr : found.back();
        return item != nullptr;
      },
      "\"" + text.toStdString() + "\" shown");
  return click_item(item);
}

std::vector<std::string> AppFixture::popups() const {
  std::vector<std::string> out;
  if (window()) collect_popups(window()->contentItem(), out);
  return out;
}

QObject* AppFixture::wait_dialog(const QString& title) {
  QObject* dialog = nullptr;
  frames_until(
      [&] {
        // Cleared at each check, since a dialog seen in one frame may be deleted in the next.
        dialog = nullptr;
        std::vector<QQuickItem*> items;
        std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
          if (!item || !item->isVisible()) return;
          // The title must match exactly; of several dialogs with the same title the last in the
          // walk is kept.
          if (QObject* popup = popup_of(item); popup && popup->property("title").toString() == title) dialog = popup;
          for (QQuickItem* child : item->childItems()) walk(child);
        };
        if (window()) walk(window()->contentItem());
        // A dialog still in its opening transition is visible but not yet "opened", so the wait
        // goes on.
        return dialog && dialog->property("opened").toBool();
      },
      "the dialog \"" + title.toStdString() + "\" open");
  return dialog;
}

bool AppFixture::wait_no_popups() {
  // Help bubbles count as well, so a test that leaves tips on may have to dismiss them first.
  return frames_until([&] { return popups().empty(); }, "no dialog, menu or bubble shown");
}

}  // namespace velquist::test

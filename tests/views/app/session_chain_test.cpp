// One session through the whole application, drawn offscreen, as a user takes it: a fixture log with a
// generated clip imported through "Import Logs" appears under "Sessions" with its suggested lap selected,
// "Save to this device" writes exactly the golden export, and "Upload to Vantri" creates an event (dates
// through the date and time pickers, the venue through "Select Track" from the catalogue the program ships), joins the user's device and
// uploads that same file to the fake cloud server.
#include "support/fake_camera.h"
#include "support/fake_cloud_server.h"
#include "support/fake_file_chooser.h"
#include "support/fake_key_store.h"
#include "support/frame_clock.h"
#include "support/http_server.h"
#include "support/test_paths.h"
#include "support/ui/input.h"
#include "support/ui/render.h"
#include "support/wait.h"

#include "util/file_chooser.h"
#include "vantri/vantri_session.h"
#include "vantri/vantri_uploader.h"
#include "vantri_api/registration.h"
#include "views/analysis/addstreamview.h"
#include "views/analysis/analysis_view.h"
#include "views/app/velquist_app.h"
#include "views/sessions/session_manager.h"
#include "views/vantri/event_times.h"

#include <QCoreApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

using namespace velquist;
using namespace velquist::test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace session_chain_test {

class SessionChainTest : public ::testing::Test {
 protected:
  static constexpr const char* kToken = "tok-chain-71d";

  ~SessionChainTest() override {
    set_file_chooser_service(nullptr);
    app.reset();
    vantri::unregister_vantri_application();
  }

  void SetUp() override {
    const std::string base = server.base_url();
    server.accept_token(kToken);
    Json account = server.default_account();
    account["events_uri"] = base + "/api/v1/users/42/events";
    server.set_account(account);
    server.set_user_events_path("/api/v1/users/42/events");
    server.set_devices({Json{{"id", 11}, {"URI", base + "/api/v1/devices/11"}, {"name", "Red car"}, {"serial", "S11"}}});
    server.set_upload_slot(sink.base_url() + "/bucket/key-3?signature=abc", "key-3", 321);

    // A login kept from an earlier run: the launch's quiet check logs in with it.
    auto keys = std::make_shared<FakeKeyStore>();
    const std::string app_key = make_app_key("VelquistApp");
    keys->set(app_key, VANTRI_KEY_TOKEN, kToken);
    keys->set(app_key, VANTRI_KEY_TOKEN_TYPE, "Bearer");
    keys->set(app_key, VANTRI_KEY_TOKEN_CREATED, "1718000000");
    VelquistAppOptions options;
    options.user_data_dir = dir.path().toStdString();
    options.base_dir = VELQUIST_SOURCE_DIR;
    options.key_store = keys;
    options.quit = [] {};
    app = std::make_unique<VelquistApp>(ConnectionParams{"app", "s3cret", base, ""},
                                        QStringList{"velquist", "--port", "/nonexistent/tty"}, options);
    ASSERT_TRUE(app->settings().userPrefs().wait_until_loaded(5.0));
    ASSERT_TRUE(wait_until([&] { return app->settings().userPrefs().first_load_finished(); }, 5s, "preferences"));
    ASSERT_TRUE(app->start());
    app->window()->resize(1280, 800);
    set_file_chooser_service(&chooser);
    // The launch opens the store on a thread of its own: what is stored before that ends would go with
    // the store it reopens.
    ASSERT_TRUE(frames_until([&] { return app->analysis_datastore().is_open(); }, "the session store"));
    ASSERT_TRUE(frames_until([&] { return app->vantri_session().logged_in(); }, "the stored login"));
  }

  bool frames_until(const std::function<bool()>& done, const std::string& what) {
    return wait_until(
        [&] {
          clock.advance(0.05);
          QCoreApplication::processEvents();
          return done();
        },
        30s, what);
  }
  // The newest shown item of that name anywhere in the window, dialogs included.
  QQuickItem* shown(const char* name) {
    const auto found = shown_items(app->window()->contentItem(), name);
    return found.empty() ? nullptr : found.back();
  }
  QQuickItem* wait_shown(const char* name) {
    QQuickItem* item = nullptr;
    frames_until([&] { return (item = shown(name)) != nullptr; }, name);
    return item;
  }
  // True once no item of that name is shown (a closing dialog has gone).
  bool gone(const char* name) {
    return frames_until([&] { return shown(name) == nullptr; }, std::string(name) + " gone");
  }
  // Clicks the item once it is there and the dialog it is in (if any) has finished opening: a popup
  // takes input only once it is open.
  bool click_on(QQuickItem* item) {
    if (!item) return false;
    for (QQuickItem* up = item; up; up = up->parentItem()) {
      QObject* popup = up->parent();
      if (popup && popup != up->parentItem() && popup->property("opened").isValid()) {
        if (!frames_until([&] { return popup->property("opened").toBool(); }, "the dialog open")) return false;
      }
    }
    click_item(item);
    QCoreApplication::processEvents();
    return true;
  }
  // Clicks the newest shown item of that name; false when it never shows.
  bool click(const char* name) { return click_on(wait_shown(name)); }
  // Clicks the button of the dialog that shows the anchor item: several dialogs may show a "SAVE".
  bool click_button_beside(const char* anchor, const char* button) {
    for (QQuickItem* item = wait_shown(anchor); item; item = item->parentItem()) {
      if (QQuickItem* found = find_shown(item, button)) return click_on(found);
    }
    return false;
  }
  // Opens the session manager on "Sessions" and clicks the session row's export button.
  bool export_from_the_manager(AnalysisView& view) {
    view.open_session_manager("");
    return click("export_session") && wait_shown("save_to_device") != nullptr;
  }

  test::ScopedFrameClock clock;
  QTemporaryDir dir;
  FakeCloudServer server;
  HttpServer sink;  // the pre-signed upload address
  FakeBuiltinFileBrowser browser;
  FileChooserService chooser{nullptr, &browser, ChooserPlatform::Desktop};
  std::unique_ptr<VelquistApp> app;
};

TEST_F(SessionChainTest, AnImportedLogIsSavedAsItsGoldenFileAndUploadedToANewEvent) {
  ASSERT_FALSE(HasFatalFailure());
  const std::string clip_dir = std::string(VELQUIST_BUILD_DIR) + "/test-media";
  fs::create_directories(clip_dir);
  const std::string clip = clip_dir + "/chain_clip_1000ms.mp4";
  if (!fs::exists(clip)) {
    ASSERT_TRUE(make_test_clip(clip, 1.0, 25, false)) << "the ffmpeg tool made no clip";
  }
  const std::string golden = read_fixture("datalog/lapped_a.export.log");

  // The analysis screen with an empty store opens the session manager by itself; "Import Logs".
  app->_show_main_view(VelquistApp::VIEW_ANALYSIS);
  auto* view = qobject_cast<AnalysisView*>(app->_get_main_screen(VelquistApp::VIEW_ANALYSIS));
  ASSERT_TRUE(view);
  ASSERT_TRUE(click("tab_import"));
  browser.answer = QStringList{QString::fromStdString(std::string(VELQUIST_FIXTURES_DIR) + "/datalog/lapped_a.log")};
  ASSERT_TRUE(click("select_log"));
  ASSERT_TRUE(frames_until([&] { return view->session_manager()->import_form()->log_path().has_value(); }, "the log chosen"));
  browser.answer = QStringList{QString::fromStdString(clip)};
  ASSERT_TRUE(click("select_video_0"));
  ASSERT_TRUE(frames_until([&] { return view->session_manager()->import_form()->video_data().at(0).url == clip; },
                           "the clip chosen"));
  ASSERT_TRUE(click("import_button"));
  const auto& list = view->model()->session_list();
  ASSERT_TRUE(frames_until([&] { return list.session_count() == 1 && !list.get_selected_laps().empty(); },
                           "the imported session with a lap selected"));
  const std::int64_t id = list.sessions().front().session_id;
  EXPECT_EQ(list.get_selected_laps(), std::vector<SourceRef>{SourceRef(1, id)});
  EXPECT_EQ(app->analysis_datastore().get_video_data(id).at(0).url, clip);

  // Under "Sessions": Export, "Save to this device", a chosen file that holds the golden export.
  ASSERT_TRUE(export_from_the_manager(*view));
  const std::string saved = dir.filePath("exports/chain.log").toStdString();
  fs::create_directories(fs::path(saved).parent_path());
  browser.answer = QStringList{QString::fromStdString(saved)};
  QQuickItem* chooser = shown("export_chooser");
  ASSERT_TRUE(click("save_to_device"));
  ASSERT_TRUE(chooser);
  auto* exporter = qobject_cast<ExportSessionManager*>(chooser->property("manager").value<QObject*>());
  ASSERT_TRUE(exporter);
  ASSERT_TRUE(frames_until([&] { return exporter->local_export()->title() == "Export complete"; }, "the local export"));
  EXPECT_EQ(read_file(saved), golden);

  // Again from "Sessions": "Upload to Vantri", an empty "My Events", "Create Event".
  ASSERT_TRUE(export_from_the_manager(*view));
  ASSERT_TRUE(click("upload_to_vantri"));
  ASSERT_TRUE(click("create_event"));
  EventEditorContent& form = *exporter->browser()->my_events()->editor();
  EXPECT_EQ(form.title(), "lapped_a.log") << "the session's name is suggested";

  // The start on the 20th and the end on the 21st of the month the picker shows, both at the time the
  // time picker offers; the venue chosen in "Select Track".
  ASSERT_TRUE(click("event_start_date"));
  ASSERT_TRUE(click("day_20"));
  ASSERT_TRUE(click("ok_button"));
  ASSERT_TRUE(frames_until([&] { return form.start_date().mid(3, 2) == "20"; }, "the start date"));
  ASSERT_TRUE(gone("month_grid"));
  ASSERT_TRUE(click("event_end_date"));
  ASSERT_TRUE(click("day_21"));
  ASSERT_TRUE(click("ok_button"));
  ASSERT_TRUE(frames_until([&] { return form.end_date().mid(3, 2) == "21"; }, "the end date"));
  ASSERT_TRUE(gone("month_grid"));
  ASSERT_TRUE(click("event_start_time"));
  ASSERT_TRUE(click("ok_button"));
  ASSERT_TRUE(frames_until([&] { return !form.start_time().isEmpty(); }, "the start time"));
  ASSERT_TRUE(gone("hour_wheel"));
  form.set_end_time(form.start_time());
  ASSERT_TRUE(click("event_venue_edit"));
  ASSERT_TRUE(click("track_row"));
  const QVariantList venues = form.track_selector()->rows();
  ASSERT_FALSE(venues.isEmpty()) << "the catalogue shipped with the program";
  const QString venue_id = venues.front().toMap()["track"].toMap()["id"].toString();
  ASSERT_TRUE(click_button_beside("tracks_list", "dialogButton_SAVE"));
  ASSERT_TRUE(frames_until([&] { return form.venue_id() == venue_id; }, "the venue"));
  EXPECT_FALSE(form.venue_name().isEmpty());
  const auto start_wire = event_times::form_to_wire(form.start_date(), form.start_time());
  const auto end_wire = event_times::form_to_wire(form.end_date(), form.end_time());
  ASSERT_TRUE(start_wire && end_wire);

  // SAVE posts the event; its screen opens with "Add device to event".
  ASSERT_TRUE(gone("tracks_list"));
  ASSERT_TRUE(click_button_beside("event_title_field", "dialogButton_SAVE"));
  ASSERT_TRUE(frames_until([&] { return !server.events().empty(); }, "the event created"));
  const Json created = server.events().back();
  EXPECT_EQ(created.value("title", ""), "lapped_a.log");
  EXPECT_EQ(created.value("venue_id", ""), venue_id.toStdString());
  EXPECT_EQ(created.value("start_time", ""), *start_wire);
  EXPECT_EQ(created.value("end_time", ""), *end_wire);
  EventScreen& screen = *exporter->browser()->event_screen();
  ASSERT_TRUE(frames_until([&] { return screen.user_device_names() == QStringList{"Red car"}; }, "the user's devices"));
  QQuickItem* device_name = wait_shown("join_device_name");
  ASSERT_TRUE(device_name);
  // The device editor's content: its device and competitor number set as its menu and field would set them.
  QQuickItem* editor = device_name;
  while (editor && !editor->property("selected_device").isValid()) editor = editor->parentItem();
  ASSERT_TRUE(editor);
  editor->setProperty("selected_device", 0);
  editor->setProperty("comp_number", "12A");
  ASSERT_TRUE(click_button_beside("join_device_name", "dialogButton_SAVE"));

  // "Upload race data to this device?" UPLOAD: the progress dialog runs to its success state.
  ASSERT_TRUE(click("dialogButton_UPLOAD"));
  ASSERT_TRUE(frames_until([&] { return exporter->progress()->icon_label() == "Vantri upload complete!"; },
                           "the upload"));
  ASSERT_TRUE(vantri::VantriUploader::wait_idle(10));
  const auto puts = sink.requests();
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].method, "PUT");
  EXPECT_EQ(puts[0].body, golden) << "the upload is the same file as the local export";
  for (const auto& [name, value] : puts[0].headers) {
    EXPECT_EQ(value.find(kToken), std::string::npos) << name;
  }
  std::vector<FakeCloudServer::Request> joins, registered;
  for (const auto& r : server.requests()) {
    if (r.method == "POST" && r.path.find("/devices") != std::string::npos) joins.push_back(r);
    if (r.method == "POST" && r.path == "/api/v1/logfiles") registered.push_back(r);
  }
  ASSERT_EQ(joins.size(), 1u);
  EXPECT_NE(joins[0].body.find("12A"), std::string::npos) << joins[0].body;
  EXPECT_EQ(registered.size(), 1u);
}

}  // namespace session_chain_test

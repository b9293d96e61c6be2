// The export chooser drawn offscreen against the fake cloud server: "Upload to Vantri" opens the event
// browser, the events list loads its next page when scrolled to the end, and the upload progress dialog
// (rendered for the screenshots) runs from "Preparing the file for upload..." to the success state.
#include "views/analysis/addstreamview.h"

#include "racecalc/track/track_map.h"
#include "support/fake_cloud_server.h"
#include "support/http_server.h"
#include "support/ui/dialog_host.h"
#include "support/ui/input.h"
#include "support/wait.h"
#include "tracks/track_manager.h"
#include "vantri/vantri_uploader.h"
#include "vantri_api/registration.h"
#include "vantri_api/vantri_api.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::test;
using namespace std::chrono_literals;

namespace export_chooser_ui_test {

// Runs the chooser's QML and its ExportSessionManager against a local fake server. The constructor
// connects an API object to that server and hands it to the manager through the context's login
// callback; the chooser gets the manager as a property. The tests then act through clicks or
// manager calls and poll both the C++ state and the drawn items, because requests and dialogs
// finish later. The fake application must stay registered until the manager is gone.
struct ChooserFixture {
  ChooserFixture() : host(dialog_host({900, 900}, R"(
    ExportSessionChooser { objectName: "chooser"; anchors.fill: parent })")) {
    server.accept_token(kToken);
    vantri::register_vantri_application("app", "s3cret", server.base_url());
    const std::string base = server.base_url();
    std::vector<Json> events;
    // Sixty events are more than one page: the first request brings 50 rows and the second the
    // other 10.
    for (long long i = 1; i <= 60; ++i) {
      events.push_back(Json{{"id", i},
                            {"URI", base + "/api/v1/events/" + std::to_string(i)},
                            {"devices_uri", base + "/api/v1/events/" + std::to_string(i) + "/devices"},
                            {"title", "Round " + std::to_string(i)},
                            {"start_time", "2024-05-17T09:30:00Z"},
                            {"user_uri", base + "/api/v1/users/77"}});
    }
    server.set_events(events);
    Json account = server.default_account();
    // The account points at its own events path, and the server is told the same path, so requests
    // for the user's events are not counted under /api/v1/events.
    account["events_uri"] = base + "/api/v1/users/42/events";
    server.set_account(account);
    server.set_user_events_path("/api/v1/users/42/events");
    auto api = std::make_shared<vantri::VantriAPI>(vantri::VantriToken(kToken, "Bearer", 1));
    bool done = false;
    // Both callbacks set done, so the wait ends on a failure too instead of running to its 10
    // second limit.
    api->init_connection([&](const auto&, const auto&) { done = true; },
                         [&](const std::string&, const auto&, const auto&) { done = true; });
    EXPECT_TRUE(wait_until([&] { return done; }, 10s, "facade loaded"));
    connection = VantriConnection{api, *api->vantri_account()};
    ExportChooserContext ctx;
    ctx.login = [this] { return std::optional<VantriConnection>(connection); };
    ctx.track_manager = &tracks;
    ctx.toast = [](const QString&, double) {};
    manager = std::make_unique<ExportSessionManager>(ctx);
    child(*host, "chooser")->setProperty("manager", QVariant::fromValue<QObject*>(manager.get()));
  }
  ~ChooserFixture() {
    // Left to the member destructors, the manager would outlive the registration, since they run
    // after this body.
    manager.reset();
    vantri::unregister_vantri_application();
  }
  QQuickItem* wait_for(const char* name) {
    QQuickItem* item = nullptr;
    // Searches from the window's content item so that dialogs outside the chooser's own item are
    // found as well. On a timeout the failure is recorded and null is returned, so callers that
    // dereference the pointer assert it first.
    EXPECT_TRUE(wait_until([&] { return (item = find_shown(host->root()->window()->contentItem(), name)) != nullptr; },
                           10s, name));
    return item;
  }

  static constexpr const char* kToken = "tok-chooser-5e";
  // Declared before the host, connection and manager, so it is destroyed after them.
  FakeCloudServer server;
  std::unique_ptr<QmlFixture> host;
  TrackManager tracks;
  VantriConnection connection;
  std::unique_ptr<ExportSessionManager> manager;
};

TEST(ExportChooserUi, TheEventsListLoadsItsNextPageWhenScrolledToTheEnd) {
  ChooserFixture f;
  f.host->grab("export_chooser");
  click_item(f.wait_for("upload_to_vantri"));
  auto* others_tab = f.wait_for("events_tabs");
  ASSERT_TRUE(others_tab);
  others_tab->setProperty("currentIndex", 1);
  EventListView* others = f.manager->browser()->other_events();
  // Waits for loading to end as well, so the growth to 60 below comes from the scroll and not from
  // a request still running.
  ASSERT_TRUE(wait_until([&] { return others->rows().size() == 50 && !others->loading(); }, 10s, "first page"));
  QQuickItem* panel = f.wait_for("other_events_list");
  ASSERT_TRUE(panel);
  QQuickItem* list = find_shown(panel, "events_list");
  ASSERT_TRUE(list);
  ASSERT_TRUE(wait_until([&] { return find_shown(list, "event_row_0") != nullptr; }, 10s, "rows drawn"));
  auto* browser_dialog = qvariant_cast<QObject*>(child(*f.host, "chooser")->property("_browser_dialog"));
  ASSERT_TRUE(browser_dialog);
  ASSERT_TRUE(wait_opened(browser_dialog));
  f.host->grab("events_browser");
  QMetaObject::invokeMethod(list, "positionViewAtEnd");
  ASSERT_TRUE(wait_until([&] { return others->rows().size() == 60; }, 10s, "second page after scrolling"));
  // One request for each page; a repeated load of either would raise the count.
  EXPECT_EQ(f.server.count("/api/v1/events"), 2u);
}

TEST(ExportChooserUi, UploadProgressRunsToSuccess) {
  ChooserFixture f;
  QTemporaryDir dir;
  DataStore store{VELQUIST_SOURCE_DIR};
  store.open_db(dir.path().toStdString() + "/datastore.sq3");
  Session session;
  session.session_id = store.import_datalog(std::string(VELQUIST_SOURCE_DIR) + "/tests/fixtures/datalog/speed_hold.log", "Run 1");
  session.name = "Run 1";
  f.manager->set_session(session, &store);
  // The slot's upload address leads to this second server, apart from the API server that hands
  // out the slot.
  HttpServer sink;
  f.server.set_upload_slot(sink.base_url() + "/bucket/k?sig=1", "k", 9);
  f.server.hold();  // the slot request waits: the dialog shows its first state
  f.manager->start_upload(1, 11);
  QObject* dialog = nullptr;
  ASSERT_TRUE(wait_until([&] {
    return (dialog = qvariant_cast<QObject*>(child(*f.host, "chooser")->property("_progress_dialog"))) != nullptr;
  }, 10s, "progress dialog"));
  ASSERT_TRUE(wait_opened(dialog));
  QQuickItem* window_items = f.host->root()->window()->contentItem();
  EXPECT_EQ(dialog->property("title").toString(), "Preparing the file for upload...");
  ASSERT_TRUE(wait_until([&] { return find_shown(window_items, "dialogButton_CANCEL") != nullptr; }, 10s, "CANCEL"));
  f.host->grab("upload_progress");
  f.server.release();
  ASSERT_TRUE(wait_until([&] { return f.manager->progress()->icon_label() == "Vantri upload complete!"; }, 20s, "success"));
  // On success the title is cleared and the message moves to the icon label.
  EXPECT_EQ(dialog->property("title").toString(), "");
  EXPECT_TRUE(wait_until([&] { return find_shown(window_items, "dialogButton_CANCEL") == nullptr; }, 10s, "no CANCEL"));
  ASSERT_TRUE(wait_until([&] { return find_shown(window_items, "dialogButton_CLOSE") != nullptr; }, 10s, "CLOSE"));
  f.host->grab("upload_complete");
  // The sink, the store and the temporary folder are locals of this test, so the uploader must be
  // idle before they are destroyed.
  ASSERT_TRUE(vantri::VantriUploader::wait_idle(10));
}

}  // namespace export_chooser_ui_test

// The cloud preset lists, the save view and the manage view against the fake cloud server: paging,
// debounced search, empty-list messages, login and RETRY; saving with and without a preview, replacing,
// editing (data sent back as it came) and deleting.
#include "widgets/presets/cloud_presets.h"
#include "widgets/presets/preset_browser.h"
#include "widgets/presets/preset_preview.h"
#include "widgets/presets/preset_save_view.h"

#include "support/fake_cloud_server.h"
#include "support/wait.h"
#include "util/frame_clock.h"
#include "vantri_api/registration.h"
#include "vantri_api/vantri_api.h"

#include <QBuffer>
#include <QImageReader>
#include <QSignalSpy>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::test;
using namespace std::chrono_literals;

namespace preset_views_test {

// The fake's user is users/42 (the logged-in account's); users/77 is somebody else.
Json cloud_preset(long long id, const std::string& name, const std::string& owner, Json data = Json::object(),
                  int is_private = 0, const std::string& type = "digital_gauge") {
  // The rating fields are the same for each preset: 3.5 and 4 become the "3.5  (4)" checked in the
  // list test. The owner is given as a user address, which the lists compare with the logged-in
  // user's.
  return Json{{"id", id},          {"name", name},       {"notes", "notes of " + name}, {"type", type},
              {"private", is_private}, {"preset_data", std::move(data)}, {"rating", 3.5},  {"rating_count", 4},
              {"user_uri", owner}};
}

// Setup shared by the tests below: a fake server, an application registered under its address, an
// API object whose connection has been answered, a clock moved by hand and a record of the toasts.
// Tests fill the server with presets first, then build a view on vantri and clock, and read back
// what the server recorded.
struct CloudFixture {
  CloudFixture() {
    server.accept_token("tok-p");
    vantri::register_vantri_application("app", "secret", server.base_url());
    mine = server.base_url() + "/api/v1/users/42";
    other = server.base_url() + "/api/v1/users/77";
    vantri = std::make_shared<vantri::VantriAPI>(vantri::VantriToken("tok-p", "Bearer", 1));
    // Both callbacks set done, so the wait ends on an error as well as on success; the check below
    // shows that an answer came, not that it was a good one.
    bool done = false;
    vantri->init_connection([&](const auto&, const auto&) { done = true; },
                            [&](const std::string&, const auto&, const auto&) { done = true; });
    EXPECT_TRUE(wait_until([&] { return done; }, 10s, "facade loaded"));
    // Connecting sends requests of its own; dropping them lets the tests count from zero.
    server.clear_requests();
  }
  ~CloudFixture() { vantri::unregister_vantri_application(); }

  // Matches the exact path whatever the method, in the order recorded: a list query and a creation
  // both go to /api/v1/presets, so a test that mixes them must clear the requests in between or
  // check the method.
  std::vector<FakeCloudServer::Request> requests_to(const std::string& path) const {
    std::vector<FakeCloudServer::Request> out;
    for (const auto& r : server.requests())
      if (r.path == path) out.push_back(r);
    return out;
  }
  // A missing field and an empty one both give an empty string; use has_field where the difference
  // matters.
  static std::string field(const FakeCloudServer::Request& r, const std::string& name) {
    const auto fields = r.form();
    auto it = fields.find(name);
    return it == fields.end() ? std::string() : it->second;
  }
  static bool has_field(const FakeCloudServer::Request& r, const std::string& name) { return r.form().count(name) > 0; }

  FakeCloudServer server;
  std::string mine, other;
  std::shared_ptr<vantri::VantriAPI> vantri;
  // Time moves only through tick() and advance(), so the search delay and the load on the next
  // frame happen exactly when a test asks for them.
  ManualFrameClock clock;
  QStringList toasts;
  Toaster toast = [this](const QString& t) { toasts << t; };
};

// Waits for the running load to end, whether it succeeded or failed. With no load running it
// returns true at once, so the load must have been started before the call.
bool settled(CloudPresetsList& list) { return wait_until([&] { return !list.loading(); }, 10s, "list answered"); }

TEST(CloudPresetLists, SharedAndOwnListsWithOwnersHighlightsAndEmptyMessages) {
  CloudFixture f;
  // Of these four the shared list should keep 1 and 2: 3 is somebody else's private preset and 4
  // has another type. The aspect ratio of the first contains a tag to show that text from the
  // cloud is escaped before it goes into the row's markup.
  f.server.set_presets({cloud_preset(1, "Mine", f.mine, {{"dash_aspect_ratio", "16:9<b>"}}),
                        cloud_preset(2, "Theirs", f.other), cloud_preset(3, "Hidden", f.other, {}, 1),
                        cloud_preset(4, "Other type", f.other, {}, 0, "analog_gauge")});
  SharedPresetsView shared(true, "digital_gauge", f.vantri, &f.clock);
  EXPECT_TRUE(f.server.requests().empty());
  shared.reload_view();
  EXPECT_FALSE(shared.initialized()) << "nothing loads before the tab is shown";
  shared.on_show();
  ASSERT_TRUE(settled(shared));
  ASSERT_EQ(shared.rows().size(), 2);
  const QVariantMap first = shared.rows()[0].toMap(), second = shared.rows()[1].toMap();
  EXPECT_EQ(first["owner"], "user");
  EXPECT_EQ(second["owner"], "other");
  EXPECT_TRUE(first["highlight"].toString().contains("16:9&lt;b&gt;")) << first["highlight"].toString().toStdString();
  EXPECT_EQ(second["highlight"].toString(), "") << "no aspect ratio, no highlight";
  EXPECT_EQ(first["rating_text"], "3.5  (4)");
  // The icon's code point lies above U+FFFF, so it takes two QChars; fromUcs4 builds the pair.
  EXPECT_EQ(get_preset_highlight_text(Json{{"dash_aspect_ratio", "4:3"}}),
            QString("[b][size=16dp][font=default_icon_font][/b]") + QString::fromUcs4(U"\U000F0A24", 1) +
                "[/font][/size] 4:3");
  auto listed = f.requests_to("/api/v1/presets");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(CloudFixture::field(listed[0], "type"), "digital_gauge");
  EXPECT_EQ(CloudFixture::field(listed[0], "per_page"), "10");
  // With nothing typed the search field is left out of the query altogether, not sent empty.
  EXPECT_FALSE(CloudFixture::has_field(listed[0], "search"));

  // One's own presets are neither rated nor reported.
  QSignalSpy rate(&shared, &CloudPresetsList::on_rate_requested);
  // Row 0 belongs to the user and row 1 to somebody else, so two calls give one signal.
  shared.request_rate(0);
  shared.request_rate(1);
  EXPECT_EQ(rate.count(), 1);

  // With false the view lists the user's own presets, from a different address than the shared
  // list.
  SharedPresetsView yours(false, "digital_gauge", f.vantri, &f.clock);
  yours.on_show();
  ASSERT_TRUE(settled(yours));
  ASSERT_EQ(yours.rows().size(), 1);
  EXPECT_EQ(yours.rows()[0].toMap()["name"], "Mine");
  EXPECT_EQ(f.requests_to("/api/v1/users/me/presets").size(), 1u);

  // Empty lists: with and without a search text.
  SharedPresetsView empty(true, "linear_gauge", f.vantri, &f.clock);
  empty.on_show();
  ASSERT_TRUE(settled(empty));
  EXPECT_EQ(empty.info_text(), "No presets found! Try saving your first one.");
  // The message depends on whether a search text is set: the hint to save a first preset would be
  // wrong for a search without hits.
  shared.set_search_text("zzz");
  f.clock.advance(CloudPresetsList::SEARCH_TRIGGER_DELAY);
  ASSERT_TRUE(settled(shared));
  EXPECT_TRUE(shared.rows().isEmpty());
  EXPECT_EQ(shared.info_text(), "No presets found!");
}

TEST(CloudPresetLists, TypingSendsOneQueryAfterTheQuietTime) {
  CloudFixture f;
  f.server.set_presets({cloud_preset(1, "Boost gauge", f.other), cloud_preset(2, "Oil", f.other)});
  SharedPresetsView shared(true, "digital_gauge", f.vantri, &f.clock);
  shared.on_show();
  ASSERT_TRUE(settled(shared));
  f.server.clear_requests();
  QString typed;
  for (QChar c : QString("boost")) {
    // Each letter is followed by 0.09 s, 0.45 s for the whole word. The step has to stay shorter
    // than SEARCH_TRIGGER_DELAY, or a query for part of the word would go out.
    typed += c;
    shared.set_search_text(typed);
    f.clock.advance(0.09);
  }
  EXPECT_TRUE(f.server.requests().empty());
  // The full delay after the last letter releases a single query, and it carries the whole word
  // rather than one of its beginnings.
  f.clock.advance(CloudPresetsList::SEARCH_TRIGGER_DELAY);
  ASSERT_TRUE(settled(shared));
  auto listed = f.requests_to("/api/v1/presets");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(CloudFixture::field(listed[0], "search"), "boost");
  ASSERT_EQ(shared.rows().size(), 1);
  EXPECT_EQ(shared.rows()[0].toMap()["name"], "Boost gauge");
}

TEST(CloudPresetLists, LoggedOutShowsTheLoginAndALoginFillsTheList) {
  CloudFixture f;
  f.server.set_presets({cloud_preset(1, "Theirs", f.other)});
  // A null API stands for being logged out: showing the list then brings up the login and sends
  // nothing.
  SharedPresetsView shared(true, "digital_gauge", nullptr, &f.clock);
  QSignalSpy login(&shared, &CloudPresetsList::on_login_request);
  shared.on_show();
  EXPECT_TRUE(shared.login_shown());
  EXPECT_TRUE(f.server.requests().empty());
  shared.request_login();
  EXPECT_EQ(login.count(), 1);
  // The list is already on show, so handing it the API is enough to start the load; on_show is not
  // called a second time.
  shared.set_vantri(f.vantri);
  EXPECT_FALSE(shared.login_shown());
  ASSERT_TRUE(settled(shared));
  EXPECT_EQ(shared.rows().size(), 1);
}

TEST(CloudPresetLists, PagesAndRetryOfTheFailedPage) {
  CloudFixture f;
  std::vector<Json> many;
  // 23 presets at ten a page make pages of 10, 10 and 3.
  for (int i = 1; i <= 23; ++i) many.push_back(cloud_preset(i, "P" + std::to_string(i), f.other));
  f.server.set_presets(many);

  // A failed first page: RETRY loads the first page again.
  f.server.fail_with(500, Json{{"errors", "down"}});
  SharedPresetsView shared(true, "digital_gauge", f.vantri, &f.clock);
  shared.on_show();
  // Waits for failed() rather than settled(), which would not tell a failure from an answered
  // list.
  ASSERT_TRUE(wait_until([&] { return shared.failed(); }, 10s, "failure"));
  EXPECT_FALSE(shared.loading());
  f.server.serve();
  shared.retry();
  ASSERT_TRUE(settled(shared));
  ASSERT_EQ(shared.rows().size(), 10);
  ASSERT_TRUE(shared.next_page_uri());

  // A failed next page: RETRY asks for that same page; the rows shown stay.
  f.server.clear_requests();
  f.server.fail_with(500, Json{{"errors", "down"}});
  const std::string next = *shared.next_page_uri();
  shared.load_next_page();
  ASSERT_TRUE(wait_until([&] { return shared.failed(); }, 10s, "failure"));
  EXPECT_EQ(shared.rows().size(), 10);
  f.server.serve();
  shared.retry();
  ASSERT_TRUE(settled(shared));
  EXPECT_EQ(shared.rows().size(), 20);
  auto listed = f.requests_to("/api/v1/presets");
  ASSERT_EQ(listed.size(), 2u);
  // Both queries start at 10: the retry repeats the page that failed, and neither goes back to 0
  // nor skips on to 20.
  EXPECT_EQ(CloudFixture::field(listed[0], "start"), "10");
  EXPECT_EQ(CloudFixture::field(listed[1], "start"), "10");
  shared.load_next_page();
  ASSERT_TRUE(settled(shared));
  EXPECT_EQ(shared.rows().size(), 23);
  // After the last page, 20 + 3 rows, there is no next address, which is how the list knows it is
  // complete.
  EXPECT_FALSE(shared.next_page_uri());
}

TEST(PresetManage, ScrollingNearTheEndLoadsTheNextPageOnce) {
  CloudFixture f;
  std::vector<Json> many;
  for (int i = 1; i <= 15; ++i) many.push_back(cloud_preset(i, "P" + std::to_string(i), f.mine));
  f.server.set_presets(many);
  PresetManageView manage(f.vantri, "digital_gauge", f.toast, &f.clock);
  EXPECT_TRUE(f.server.requests().empty());
  f.clock.tick();  // the first page on the next frame
  ASSERT_TRUE(settled(manage));
  ASSERT_EQ(manage.rows().size(), 10);
  // Holding the answer back keeps the list loading while further scroll positions come in; with a
  // quick answer the guard against a second request might not be exercised.
  f.server.hold();
  // Positions fall towards 0 at the end of the list. The three calls together may add one request
  // to that of the first page, hence the 2 expected below.
  manage.on_scroll(0.5);
  manage.on_scroll(0.05);
  manage.on_scroll(0.0);  // still loading: no second request
  ASSERT_TRUE(wait_until([&] { return f.requests_to("/api/v1/users/me/presets").size() == 2; }, 10s, "next page"));
  f.server.release();
  ASSERT_TRUE(settled(manage));
  EXPECT_EQ(manage.rows().size(), 15);
  // Counted again after the answer, so a duplicate sent late would show as well.
  EXPECT_EQ(f.requests_to("/api/v1/users/me/presets").size(), 2u);
}

TEST(PresetManage, EditSendsTheDataBackAsItCameAndAChosenImageOnlyOnce) {
  CloudFixture f;
  // The odd spacing and the key order, zeta before alpha, would not survive parsing and writing
  // out again, so an exact match below shows that the text was passed through. The second preset
  // holds an object instead, which is written out compactly as {"k":1}.
  const std::string as_text = "{ \"zeta\": 1,  \"alpha\": [1, 2] }";  // text, in the service's own form
  f.server.set_presets({cloud_preset(1, "First", f.mine, as_text), cloud_preset(2, "Second", f.mine, {{"k", 1}})});
  PresetManageView manage(f.vantri, "digital_gauge", f.toast, &f.clock);
  f.clock.tick();
  ASSERT_TRUE(settled(manage));
  ASSERT_EQ(manage.rows().size(), 2);
  QSignalSpy closed(&manage, &PresetManageView::edit_closed);

  // An empty name is turned down on the spot: false is returned, and the count of two PUTs below
  // confirms that nothing was sent.
  EXPECT_FALSE(manage.save_edit(0, "", "n", false));
  EXPECT_EQ(f.toasts, QStringList{"Name is required"});

  QTemporaryDir dir;
  const QString image_path = dir.filePath("chosen.png");
  QImage chosen(200, 100, QImage::Format_RGBA8888);
  chosen.fill(Qt::red);
  ASSERT_TRUE(chosen.save(image_path));
  ASSERT_TRUE(manage.choose_preview_image(image_path));
  ASSERT_TRUE(manage.save_edit(0, "First renamed", "new notes", true));
  ASSERT_TRUE(wait_until([&] { return closed.count() == 1; }, 10s, "saved"));
  EXPECT_EQ(f.toasts.last(), "Saved");
  // A save reloads the list, and edits address presets by row, so the rows must be back before row
  // 1 is edited.
  ASSERT_TRUE(wait_until([&] { return manage.rows().size() == 2; }, 10s, "list reloaded"));
  // No image is chosen for this edit; the one picked for the first must not be sent along again.
  ASSERT_TRUE(manage.save_edit(1, "Second", "notes", false));
  ASSERT_TRUE(wait_until([&] { return closed.count() == 2; }, 10s, "saved"));
  ASSERT_TRUE(wait_until([&] { return manage.rows().size() == 2; }, 10s, "list reloaded"));

  std::vector<FakeCloudServer::Request> puts;
  // The list reloads are recorded too, so the updates are picked out by method.
  for (const auto& r : f.server.requests())
    if (r.method == "PUT") puts.push_back(r);
  ASSERT_EQ(puts.size(), 2u);
  EXPECT_EQ(puts[0].path, "/api/v1/presets/1");
  EXPECT_EQ(CloudFixture::field(puts[0], "preset[preset_data]"), as_text) << "the text is sent back unchanged";
  EXPECT_EQ(CloudFixture::field(puts[0], "preset[private]"), "1");
  EXPECT_TRUE(CloudFixture::has_field(puts[0], "preset[preview_image_data]"));
  EXPECT_EQ(CloudFixture::field(puts[1], "preset[preset_data]"), "{\"k\":1}");
  EXPECT_FALSE(CloudFixture::has_field(puts[1], "preset[preview_image_name]")) << "the image was for the first edit only";
  EXPECT_EQ(f.server.presets()[0]["name"], "First renamed");

  // A broken image keeps what was chosen before (nothing) and says so.
  const QString broken = dir.filePath("broken.png");
  // Opening for writing creates the file and leaves it empty: the name ends in .png, but there is
  // no picture to read.
  QFile(broken).open(QIODevice::WriteOnly);
  EXPECT_FALSE(manage.choose_preview_image(broken));
  EXPECT_EQ(f.toasts.last(), "Error loading preview image: please ensure the image file is valid");

  // A refused update: the error's JSON, compact.
  f.server.fail_with(422, Json{{"errors", {{"name", Json::array({"taken"})}}}});
  // True means that the edit was sent, not that it was accepted: the refusal arrives later as a
  // toast, and the editor closes in that case too.
  ASSERT_TRUE(manage.save_edit(1, "Dup", "", false));
  ASSERT_TRUE(wait_until([&] { return closed.count() == 3; }, 10s, "answered"));
  EXPECT_EQ(f.toasts.last(), "Error saving: {\"errors\":{\"name\":[\"taken\"]}}");
}

TEST(PresetManage, DeleteRemovesAndReloads) {
  CloudFixture f;
  f.server.set_presets({cloud_preset(1, "Gone", f.mine), cloud_preset(2, "Stays", f.mine)});
  PresetManageView manage(f.vantri, "digital_gauge", f.toast, &f.clock);
  f.clock.tick();
  ASSERT_TRUE(settled(manage));
  QSignalSpy closed(&manage, &PresetManageView::delete_closed);
  manage.delete_preset(0);
  ASSERT_TRUE(wait_until([&] { return closed.count() == 1; }, 10s, "deleted"));
  EXPECT_EQ(f.toasts.last(), "Deleted");
  // Returns at once if nothing is loading, so the row count below relies on the reload having been
  // started by the time delete_closed is seen.
  ASSERT_TRUE(settled(manage));
  ASSERT_EQ(manage.rows().size(), 1);
  EXPECT_EQ(manage.rows()[0].toMap()["name"], "Stays");
}

// Undoes the encoding of the preview field, Base64 around a JPEG. Data that cannot be decoded
// gives a null image, whose size of 0 x 0 then fails the caller's size check.
QImage decode_base64_jpeg(const std::string& data) {
  QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(data));
  QBuffer buffer(&bytes);
  QImageReader reader(&buffer, "JPEG");
  return reader.read();
}

TEST(PresetSave, CreateWithAndWithoutPreviewReplaceAndFailure) {
  CloudFixture f;
  f.server.set_presets({cloud_preset(5, "Existing", f.mine)});
  const Json data{{"gauge", "digital"}, {"channel", "RPM"}};

  {  // No source item and no chosen image: no preview fields.
    // The index given to save chooses the action: -1 creates a preset, a row of the replace list
    // updates that one.
    PresetSaveView save(f.vantri, "digital_gauge", data, nullptr, f.toast, &f.clock);
    QSignalSpy dismissed(&save, &PresetSaveView::on_dismiss);
    EXPECT_FALSE(save.save(-1, "", "", false));
    EXPECT_EQ(f.toasts.last(), "Name is required");
    EXPECT_EQ(dismissed.count(), 0);
    // Only an empty name is refused. Three spaces pass and reach the server untrimmed, as the name
    // field checked below shows.
    ASSERT_TRUE(save.save(-1, "   ", "only spaces is a name", false));
    ASSERT_TRUE(wait_until([&] { return dismissed.count() == 1; }, 10s, "saved"));
    EXPECT_EQ(f.toasts.last(), "Saved");
  }
  auto posts = f.requests_to("/api/v1/presets");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].method, "POST");
  EXPECT_EQ(CloudFixture::field(posts[0], "preset[name]"), "   ");
  EXPECT_EQ(CloudFixture::field(posts[0], "preset[type]"), "digital_gauge");
  // Compared after parsing, so key order and spacing do not matter here, unlike in the edit test,
  // where the exact text counts.
  EXPECT_EQ(Json::parse(CloudFixture::field(posts[0], "preset[preset_data]")), data);
  EXPECT_FALSE(CloudFixture::has_field(posts[0], "preset[preview_image_name]"));
  EXPECT_FALSE(CloudFixture::has_field(posts[0], "preset[preview_image_data]"));

  f.server.clear_requests();
  {  // With a preview: 1000 pixels wide, the height truncated, JPEG in Base64, named by type and user.
    PresetSaveView save(f.vantri, "digital_gauge", data, nullptr, f.toast, &f.clock);
    // Scaled to a width of 1000, the height is 333 * 1000 / 640 = 520.3, cut to the 520 expected
    // below. The half-transparent fill gives the conversion an alpha channel to deal with, which
    // JPEG cannot store.
    QImage image(640, 333, QImage::Format_ARGB32);
    image.fill(QColor(20, 200, 40, 128));
    save.set_preview_image(image);
    QSignalSpy dismissed(&save, &PresetSaveView::on_dismiss);
    ASSERT_TRUE(save.save(-1, "With preview", "", true));
    ASSERT_TRUE(wait_until([&] { return dismissed.count() == 1; }, 10s, "saved"));
  }
  posts = f.requests_to("/api/v1/presets");
  ASSERT_EQ(posts.size(), 1u);
  const std::string name = CloudFixture::field(posts[0], "preset[preview_image_name]");
  // The name starts with the type and the user's id, 42. What follows up to the extension is not
  // fixed by the test, so only the two ends are compared.
  EXPECT_EQ(name.rfind("preset_digital_gauge_42_", 0), 0u) << name;
  EXPECT_EQ(name.substr(name.size() - 4), ".jpg");
  const QImage preview = decode_base64_jpeg(CloudFixture::field(posts[0], "preset[preview_image_data]"));
  EXPECT_EQ(preview.size(), QSize(1000, 520));
  EXPECT_EQ(CloudFixture::field(posts[0], "preset[private]"), "1");

  f.server.clear_requests();
  {  // Replacing sends an update to that preset's address, never a creation.
    PresetSaveView save(f.vantri, "digital_gauge", data, nullptr, f.toast, &f.clock);
    // The replace list loads when it is shown, and save needs its rows to turn an index into a
    // preset, so it must have settled first.
    save.replace_view()->on_show();
    ASSERT_TRUE(settled(*save.replace_view()));
    ASSERT_EQ(save.replace_view()->rows().size(), 3) << "the existing one and the two just created";
    EXPECT_EQ(save.form_values(0)["name"], "Existing");
    QSignalSpy dismissed(&save, &PresetSaveView::on_dismiss);
    // Row 0 is preset 5, so this has to arrive as a PUT to /api/v1/presets/5.
    ASSERT_TRUE(save.save(0, "Existing v2", "", false));
    ASSERT_TRUE(wait_until([&] { return dismissed.count() == 1; }, 10s, "saved"));
  }
  int creations = 0, updates = 0;
  for (const auto& r : f.server.requests()) {
    // Each comparison adds 1 when it holds and 0 otherwise. Creations are counted on every path,
    // updates only on the address of preset 5.
    creations += r.method == "POST";
    updates += r.method == "PUT" && r.path == "/api/v1/presets/5";
  }
  EXPECT_EQ(creations, 0);
  EXPECT_EQ(updates, 1);

  {  // A refused save closes all the same, with the error.
    // Set up last because the failure mode stays on until serve() is called, which this test never
    // does.
    f.server.fail_with(500, Json{{"errors", "boom"}});
    PresetSaveView save(f.vantri, "digital_gauge", data, nullptr, f.toast, &f.clock);
    QSignalSpy dismissed(&save, &PresetSaveView::on_dismiss);
    ASSERT_TRUE(save.save(-1, "x", "", false));
    ASSERT_TRUE(wait_until([&] { return dismissed.count() == 1; }, 10s, "answered"));
    EXPECT_EQ(f.toasts.last(), "Error saving: {\"errors\":\"boom\"}");
  }
}

TEST(PresetBrowser, DetailOwnerImportAndReloadAfterARating) {
  CloudFixture f;
  Json rival = f.server.default_user();
  // The URI must equal the preset's user_uri, since that address is all a preset says about its
  // owner; the other fields are kept from the default user.
  rival.update(Json{{"id", 77}, {"URI", f.other}, {"username", "rival"}, {"name", "Rival"}, {"avatar_url", f.server.base_url() + "/a.png"}});
  f.server.add_user(rival);
  f.server.set_presets({cloud_preset(2, "Theirs", f.other)});
  PresetBrowserView browser("digital_gauge", f.vantri, nullptr, &f.clock, f.toast);
  browser.shared_view()->on_show();
  ASSERT_TRUE(settled(*browser.shared_view()));
  auto* detail = qobject_cast<PresetDetail*>(browser.cloud_detail(browser.shared_view(), 0));
  ASSERT_TRUE(detail);
  // The test owns the detail from here on. Being declared after browser, it is destroyed before
  // it.
  std::unique_ptr<PresetDetail> owned(detail);
  // The preset carries only the owner's address, so dots stand in for the name until the user has
  // been fetched.
  EXPECT_EQ(detail->username(), "...");
  ASSERT_TRUE(wait_until([&] { return detail->username() == "rival"; }, 10s, "owner"));
  EXPECT_EQ(detail->preset_row()["owner"], "other");
  QSignalSpy imported(&browser, &PresetBrowserView::on_shared_preset_selected);
  browser.import_preset(detail);
  // Checked without a wait: the signal is emitted during import_preset itself.
  ASSERT_EQ(imported.count(), 1);

  // An accepted rating reloads both cloud tabs (the shown one asks again).
  f.server.clear_requests();
  browser.ratings()->rate("presets", "2", 5);
  // The rating goes to a path of its own below the preset, so the one request counted here is the
  // list being queried again.
  ASSERT_TRUE(wait_until([&] { return f.requests_to("/api/v1/presets").size() == 1; }, 10s, "reload"));
  ASSERT_TRUE(settled(*browser.shared_view()));
  EXPECT_EQ(f.toasts.last(), "Rating submitted");
}

}  // namespace preset_views_test

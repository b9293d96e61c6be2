// The PRESETS button's dialogs offscreen against the fake cloud server: import from the catalogue (the
// dialog closes before the editor imports), the login button of the cloud tabs and a login filling the
// open dialog, the browser's stars, and saving a new preset with a picture of the source item.
#include "widgets/presets/cloud_presets.h"
#include "widgets/presets/preset_browser.h"
#include "widgets/presets/preset_save_view.h"
#include "widgets/presets/presets_button.h"

#include "support/fake_cloud_server.h"
#include "support/ui/dialog_host.h"
#include "support/ui/input.h"
#include "support/wait.h"
#include "vantri_api/registration.h"
#include "vantri_api/vantri_api.h"
#include "views/configuration/config_test_support.h"

#include <QBuffer>
#include <QImageReader>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::test;
using namespace std::chrono_literals;

namespace presets_button_ui_test {

// Dialogs live in the window's overlay: search the visual tree of the whole window.
QQuickItem* find_visual(QQuickItem* item, const QString& name) {
  // Depth-first and parent before children, so the outermost match wins. A null item gives null,
  // which lets one search be nested in another before its container exists. An item that is not
  // visible never matches, so a null result can mean hidden as well as absent.
  if (!item) return nullptr;
  if (item->objectName() == name && item->isVisible()) return item;
  for (QQuickItem* c : item->childItems())
    if (QQuickItem* found = find_visual(c, name)) return found;
  return nullptr;
}

// Each test gets its own fake server, window and button. The constructor seeds the server and
// registers the application against it before the view receives its model, so nothing the view
// starts can run ahead of that setup.
struct ButtonFixture {
  ButtonFixture()
      : host(dialog_host({1280, 800}, R"(
    PresetsButtonView { objectName: "presets_button"; x: 10; y: 10 }
    Rectangle { objectName: "source"; x: 100; y: 100; width: 320; height: 180; color: "#3060c0" })")),
        presets({{11, "digital_gauge", Json{{"dash_aspect_ratio", "16:9"}}}, {12, "analog_gauge", Json::object()}}),
        button("digital_gauge", "Digital Gauge", presets.manager.get()) {
    // The same token that login() presents; the two strings have to agree or the connection is
    // refused.
    server.accept_token("tok-b");
    vantri::register_vantri_application("app", "secret", server.base_url());
    // The logged-in account's URI. The second preset below carries it as user_uri, which is what
    // makes that preset the user's own.
    mine = server.base_url() + "/api/v1/users/42";
    server.add_user(Json{{"id", 77}, {"URI", server.base_url() + "/api/v1/users/77"}, {"username", "rival"}, {"name", "Rival"}});
    // Seeding order matters: the tests expect the rival's preset in row 0 and the user's own in
    // row 1.
    server.set_presets({Json{{"id", 1}, {"name", "Rival's tacho"}, {"type", "digital_gauge"}, {"private", 0},
                             {"rating", 4.5}, {"rating_count", 12}, {"notes", "big numbers"},
                             {"preset_data", {{"dash_aspect_ratio", "4:3"}}},
                             {"user_uri", server.base_url() + "/api/v1/users/77"}},
                        Json{{"id", 2}, {"name", "My tacho"}, {"type", "digital_gauge"}, {"private", 0},
                             {"rating", 3.2}, {"rating_count", 2}, {"preset_data", Json::object()}, {"user_uri", mine}}});
    child(*host, "presets_button")->setProperty("model", QVariant::fromValue<QObject*>(&button));
  }
  // The registration outlives any one fixture unless it is removed here. The destructor body runs
  // before the members are destroyed, so the server still exists at this point.
  ~ButtonFixture() { vantri::unregister_vantri_application(); }

  std::shared_ptr<vantri::VantriAPI> login() {
    auto api = std::make_shared<vantri::VantriAPI>(vantri::VantriToken("tok-b", "Bearer", 1));
    bool done = false;
    // Both callbacks set the flag, so a refused connection ends the wait at once instead of using
    // up the 10 seconds.
    api->init_connection([&](const auto&, const auto&) { done = true; },
                         [&](const std::string&, const auto&, const auto&) { done = true; });
    EXPECT_TRUE(wait_until([&] { return done; }, 10s, "facade loaded"));
    return api;
  }
  QQuickItem* find(const char* name) {
    return find_visual(host->root()->window()->contentItem(), QString::fromLatin1(name));
  }
  // A timeout records a failure but does not stop the test, and the result is then null; callers
  // assert on it before using it.
  QQuickItem* wait_for(const char* name) {
    QQuickItem* item = nullptr;
    EXPECT_TRUE(wait_until([&] { return (item = find(name)) != nullptr; }, 10s, name));
    return item;
  }
  // The object name is built from the caption: "SAVE" looks for dialogButton_SAVE.
  QQuickItem* dialog_button(const QString& text) {
    QQuickItem* found = nullptr;
    wait_until([&] {
      found = find_visual(host->root()->window()->contentItem(), "dialogButton_" + text);
      return found != nullptr;
    }, 10s, "dialog button");
    return found;
  }

  // Declaration order is construction order: the server comes first because the constructor needs
  // its address and the others may talk to it, and presets precedes button, which is given its
  // manager.
  FakeCloudServer server;
  std::unique_ptr<QmlFixture> host;
  config_test::TempPresets presets;
  PresetsButton button;
  std::string mine;
};

TEST(PresetsButtonUi, ImportClosesTheDialogBeforeTheEditorImports) {
  ButtonFixture f;
  bool dialog_gone_first = false;
  qlonglong imported = 0;
  // Captured by reference because the dialog exists only after run_action. The QPointer turns null
  // if the dialog is deleted, so a destroyed dialog and a closed one both count as gone.
  QPointer<QObject> import_dialog;
  QObject::connect(&f.button, &PresetsButton::on_import_system_preset, [&](PresetsButton*, qint64 id) {
    imported = id;
    dialog_gone_first = !import_dialog || !import_dialog->property("opened").toBool();
  });
  f.button.run_action("import");
  ASSERT_TRUE(f.wait_for("preset_browser"));
  import_dialog = qvariant_cast<QObject*>(f.find("presets_button")->property("_dialog"));
  ASSERT_TRUE(import_dialog);
  ASSERT_TRUE(wait_opened(import_dialog));
  // The System tab lists the catalogue's preset of this type only.
  QQuickItem* row = f.wait_for("preset_11");
  ASSERT_TRUE(row);
  // Preset 12 is in the catalogue as an analog_gauge. Checking after row 11 has appeared means the
  // list is already filled, so the absence is due to the type.
  EXPECT_FALSE(f.find("preset_12"));
  click_item(row);
  click_item(f.dialog_button("IMPORT"));
  ASSERT_TRUE(wait_until([&] { return imported == 11; }, 10s, "imported"));
  EXPECT_TRUE(dialog_gone_first);
}

TEST(PresetsButtonUi, LoggedOutTheCloudTabsOfferTheLoginAndALoginFillsThem) {
  ButtonFixture f;
  int login_requests = 0;
  QObject::connect(&f.button, &PresetsButton::on_login_request, [&](PresetsButton*) { ++login_requests; });
  f.button.run_action("import");
  auto* browser_item = f.wait_for("preset_browser");
  ASSERT_TRUE(browser_item);
  auto* browser = qobject_cast<PresetBrowserView*>(qvariant_cast<QObject*>(browser_item->property("model")));
  ASSERT_TRUE(browser);
  // Index 2 is the shared tab. Its content has to be the current page, since find_visual skips
  // hidden items.
  find_visual(browser_item, "browser_tabs")->setProperty("currentIndex", 2);
  QQuickItem* login_button = nullptr;
  // The search is confined to the shared tab, and the assignment inside the condition keeps the
  // button for the checks after the login.
  ASSERT_TRUE(wait_until([&] { return (login_button = find_visual(find_visual(browser_item, "browser_shared"), "preset_login")); },
                         10s, "login button"));
  ASSERT_TRUE(login_button);
  EXPECT_TRUE(login_button->isVisible());
  click_item(login_button);
  EXPECT_EQ(login_requests, 1);

  // The login goes to the button, not to the browser, so the two rows can only arrive if the
  // button hands it on to the open dialog.
  f.button.set_vantri(f.login());
  ASSERT_TRUE(wait_until([&] { return browser->shared_view()->rows().size() == 2; }, 10s, "shared presets"));
  EXPECT_FALSE(login_button->isVisible());
  EXPECT_FALSE(f.find("preset_login"));
  // Only the other user's preset offers the report menu; the stars are drawn.
  ASSERT_TRUE(f.wait_for("preset_row_1"));
  f.host->grab("preset_browser_stars");
  auto* theirs = f.find("preset_row_0");
  auto* own = f.find("preset_row_1");
  ASSERT_TRUE(theirs && own);
  EXPECT_TRUE(find_visual(theirs, "preset_more"));
  EXPECT_FALSE(find_visual(own, "preset_more")) << "one's own preset is not reported";

  // Closing the dialog stops passing logins on.
  click_item(f.dialog_button("CLOSE"));
  ASSERT_TRUE(wait_until([&] { return f.find("preset_browser") == nullptr; }, 10s, "content released"));
  // With the content already released, the logout reaches a button that has no dialog open.
  f.button.set_vantri(nullptr);
}

TEST(PresetsButtonUi, SaveANewPresetWithAPictureOfTheSourceItem) {
  ButtonFixture f;
  f.button.set_vantri(f.login());
  f.button.set_source_widget(f.find("source"));
  f.host->grab();  // a rendered frame to take the picture from
  // The button asks for the current settings through this signal, and the handler answers with
  // save_preset, as the owner of a gauge would.
  QObject::connect(&f.button, &PresetsButton::on_save_preset, [](PresetsButton* b) {
    b->save_preset(Json{{"gauge", "digital"}});
  });
  f.button.run_action("save");
  ASSERT_TRUE(f.wait_for("preset_save"));
  click_item(f.wait_for("save_new"));
  auto* form = f.wait_for("preset_form");
  ASSERT_TRUE(form);
  form->setProperty("name", "Blue tile");
  click_item(f.dialog_button("SAVE"));
  // Two seeded presets plus the new one.
  ASSERT_TRUE(wait_until([&] { return f.server.presets().size() == 3; }, 10s, "created"));
  ASSERT_TRUE(wait_until([&] { return f.find("preset_save") == nullptr; }, 10s, "dialog closed"));
  std::string data;
  for (const auto& r : f.server.requests())
    if (r.method == "POST" && r.path == "/api/v1/presets")
      data = r.form()["preset[preview_image_data]"];
  QByteArray jpeg = QByteArray::fromBase64(QByteArray::fromStdString(data));
  QBuffer buffer(&jpeg);
  const QImage preview = QImageReader(&buffer, "JPEG").read();
  // A picture that failed to decode is a null image of width 0, so this stops the test before a
  // pixel is read.
  ASSERT_EQ(preview.width(), 1000);
  EXPECT_EQ(preview.height(), 562);  // 180 * 1000 / 320, truncated
  const QColor centre = preview.pixelColor(500, 281);
  // The source rectangle is #3060c0, so blue should be 192; the tolerance accepts 180 to 204, as
  // JPEG is lossy.
  EXPECT_NEAR(centre.blue(), 0xc0, 12) << "the picture shows the source item";
  EXPECT_EQ(f.server.presets().back()["name"], "Blue tile");
}

}  // namespace presets_button_ui_test

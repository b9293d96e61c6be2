// The Wireless and Scripting tabs drawn over their models (screenshots under Xvfb): what the model
// holds is what the controls show, and the passwords are masked.
#include "views/configuration/lgx/config_tabs.h"
#include "views/configuration/lgx/lua_scripting_view.h"
#include "views/configuration/lgx/wireless/wireless_config_view.h"

#include "views/configuration/config_test_support.h"
#include "support/frame_clock.h"
#include "support/ui/dialog_host.h"
#include "support/ui/input.h"
#include "support/wait.h"
#include "uix/util/widget_query.h"

#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

#include <algorithm>

using namespace velquist;
using namespace velquist::config_test;
using namespace velquist::test;
using namespace std::chrono_literals;

namespace config_tabs_render_test {

// Gives null while no item of that name exists, which the waits below use to tell when a panel has
// been created.
QQuickItem* tab_item(QQuickView* view, const QString& name) {
  return widgetFind(view->contentItem(), "objectName", name);
}

TEST(ConfigTabsRender, WirelessTabShowsTheConfigurationWithPasswordsMasked) {
  test::ScopedFrameClock clock;
  LgxConfig config = rich_config();
  WirelessConfigView tab(VELQUIST_SOURCE_DIR, &config, nullptr);
  tab.on_config_updated(config);
  auto host = dialog_host({1024, 1400}, "WirelessConfigView { objectName: 'tab'; anchors.fill: parent }");
  host->find("tab")->setProperty("model", QVariant::fromValue(static_cast<WirelessConfigView*>(&tab)));
  // The model is handed over only after the host has loaded its QML, so the panels may not exist
  // yet. The lookups below use their results without a null check and rely on this wait.
  ASSERT_TRUE(wait_until([&] { return tab_item(host->view(), "wifi_client_ssid") != nullptr; }, 3s, "panels drawn"))
      << host->errors().toStdString();
  EXPECT_EQ(tab_item(host->view(), "wifi_client_ssid")->property("text").toString(), "Paddock");
  QQuickItem* password = tab_item(host->view(), "wifi_client_password");
  EXPECT_EQ(password->property("text").toString(), "pitlane99");
  // 2 is TextInput.Password. Masking affects only what is drawn: the text property still gives the
  // stored password, so the text and the echo mode are checked separately.
  EXPECT_EQ(password->property("echoMode").toInt(), 2) << "masked";
  EXPECT_EQ(tab_item(host->view(), "wifi_channel")->property("displayText").toString(), "6");
  EXPECT_FALSE(config.stale());
  host->grab("wireless_tab");
}

// The cellular panel scrolled into view: the stored custom APN shows in the custom fields, the password
// masked until its eye is clicked; choosing a provider hides the fields and takes its APN values.
TEST(ConfigTabsRender, WirelessTabCellularPanel) {
  test::ScopedFrameClock clock;
  LgxConfig config = rich_config();
  // A reference into the configuration, so the checks further down see what typing and choosing a
  // provider write there.
  auto& cell = config.connectivityConfig.cellConfig;
  WirelessConfigView tab(VELQUIST_SOURCE_DIR, &config, nullptr);
  tab.on_config_updated(config);
  auto host = dialog_host({1024, 900}, "WirelessConfigView { objectName: 'tab'; anchors.fill: parent }");
  QQuickItem* flick = host->find("tab");
  flick->setProperty("model", QVariant::fromValue(static_cast<WirelessConfigView*>(&tab)));
  ASSERT_TRUE(wait_until([&] { return tab_item(host->view(), "cell_apn_password") != nullptr; }, 3s, "cellular drawn"))
      << host->errors().toStdString();
  // Scrolled once the layout has placed the panel inside the content.
  QQuickItem* panel = tab_item(host->view(), "cell_settings");
  auto* content = flick->property("contentItem").value<QQuickItem*>();
  // Measured against the scrolled content and not the window, so the value stays the same however
  // far the view is scrolled.
  const auto top = [&] { return panel->mapToItem(content, QPointF(0, 0)).y(); };
  ASSERT_TRUE(wait_until([&] { return top() > 0 && flick->property("contentHeight").toReal() >= top() + panel->height(); },
                         3s, "laid out"));
  // The furthest contentY that still fills the view. For instance, with a content height of 1800
  // in this 900 high view it is 900; a panel at 1200 would ask for 1200 - 40 = 1160 and is held at
  // 900. The outer max keeps the result from going below 0 when the content is shorter than the
  // view.
  const qreal bottom_most = flick->property("contentHeight").toReal() - flick->height();
  flick->setProperty("contentY", std::max<qreal>(0, std::min(top() - 40, bottom_most)));
  // Makes sure the view really scrolled; at 0 the screenshot would show the top of the tab instead
  // of this panel.
  ASSERT_GT(flick->property("contentY").toReal(), 0);

  EXPECT_EQ(tab_item(host->view(), "cell_provider")->property("displayText").toString(), "Custom APN");
  // A stored profile outside the catalogue shows as stored.
  EXPECT_EQ(tab_item(host->view(), "cell_profile")->property("displayText").toString(), "default");
  EXPECT_TRUE(tab_item(host->view(), "cell_custom_apn")->isVisible());
  EXPECT_EQ(tab_item(host->view(), "cell_apn_host")->property("text").toString(), "internet.example");
  EXPECT_EQ(tab_item(host->view(), "cell_apn_user")->property("text").toString(), "fleet");
  QQuickItem* password = tab_item(host->view(), "cell_apn_password");
  EXPECT_EQ(password->property("text").toString(), "apn-secret");
  EXPECT_EQ(password->property("echoMode").toInt(), 2) << "masked";
  EXPECT_FALSE(config.stale()) << "showing the panel is no edit";

  // Searched from the password field and not from the window, so the eye found is the one
  // belonging to this field.
  QQuickItem* eye = widgetFind(password, "objectName", "eye");
  ASSERT_NE(eye, nullptr);
  click_item(eye);
  // 0 is TextInput.Normal, which draws the characters as they are.
  EXPECT_EQ(password->property("echoMode").toInt(), 0) << "shown after the eye";
  host->grab("wireless_tab_cellular");

  // Typing into the field records the password.
  password->forceActiveFocus();
  // Emptied first, since typing adds to what the field holds and the result would otherwise mix
  // "apn-secret" with the new text. The focus has to be set before that for the keys to reach this
  // field.
  password->setProperty("text", "");
  type_text(host->view(), "new-pass");
  EXPECT_EQ(cell.apnPass, "new-pass");
  EXPECT_TRUE(config.connectivityConfig.stale);

  // Set on the model and not through the control, so the text checked next shows that the drawn
  // panel follows its model: profile "2" is shown as Europe.
  tab.cellular()->cell_settings()->set_profile("2");
  EXPECT_EQ(tab_item(host->view(), "cell_profile")->property("displayText").toString(), "Europe");
  tab.cellular()->cell_settings()->set_provider("Vodafone");
  EXPECT_FALSE(tab_item(host->view(), "cell_custom_apn")->isVisible());
  EXPECT_EQ(tab_item(host->view(), "cell_provider")->property("displayText").toString(), "Vodafone");
  // The provider's values replace all three stored ones, including the "new-pass" typed just
  // before.
  EXPECT_EQ(cell.apnHost, "internet");
  EXPECT_EQ(cell.apnUser, "web");
  EXPECT_EQ(cell.apnPass, "web");
}

TEST(ConfigTabsRender, ScriptingTabShowsTheScriptAndTheLog) {
  test::ScopedFrameClock clock;
  LgxConfig config = rich_config();
  LuaScriptingView tab(config.capabilities, {}, nullptr, HostPlatform::Linux, false);
  auto host = dialog_host({1024, 700}, "LuaScriptingView { objectName: 'tab'; anchors.fill: parent }");
  host->find("tab")->setProperty("model", QVariant::fromValue(static_cast<LuaScriptingView*>(&tab)));
  // Here the tab is filled after its look is attached, so the script and the log must reach
  // controls that are already bound. The next test takes the opposite order.
  tab.on_config_updated(config);
  // The text carries both things the log window must handle: CRLF line ends, which come out as
  // single line feeds, and tags, which must appear as typed characters.
  tab.on_logfile(Json{{"logfile", "[lua] Starting script\r\n<b>not markup</b>\r\n"}});
  ASSERT_TRUE(wait_until([&] { return tab_item(host->view(), "script_editor") != nullptr; }, 3s, "editor drawn"))
      << host->errors().toStdString();
  // The editor keeps line feeds only.
  EXPECT_EQ(tab_item(host->view(), "script_editor")->property("text").toString().remove('\r'),
            QString::fromStdString(config.scriptConfig.script).remove('\r'));
  QQuickItem* log = tab_item(host->view(), "log_window");
  EXPECT_EQ(log->property("text").toString(), "[lua] Starting script\n<b>not markup</b>\n");
  // 0 is the PlainText format. Under a rich or automatic format the <b> tags could be taken as
  // markup and vanish from the view.
  EXPECT_EQ(log->property("textFormat").toInt(), 0) << "plain text";
  EXPECT_FALSE(config.stale()) << "showing the script is no edit";
  host->grab("scripting_tab");
}

// The screen fills a tab before its look exists and then loads the look over it: the editor shows the
// script held from the start, and what the user types is added to that script.
TEST(ConfigTabsRender, ScriptingTabDrawnAfterItsFillingShowsTheScriptAndTypingAddsToIt) {
  test::ScopedFrameClock clock;
  LgxConfig config = rich_config();
  // The script as the editor will hold it, without carriage returns, so it can be compared
  // directly with the editor's text and its size is a valid cursor position.
  const QString script = QString::fromStdString(config.scriptConfig.script).remove('\r');
  LuaScriptingView tab(config.capabilities, {}, nullptr, HostPlatform::Linux, false);
  // Connected before the filling and kept through the loading, so an edit signalled by either step
  // would be counted.
  Spy modified(&tab, &BaseConfigView::on_modified);
  tab.on_config_updated(config);
  auto host = dialog_host({1024, 700}, R"(Loader {
      objectName: 'tab_loader'; anchors.fill: parent
      property var content: null
      onContentChanged: setSource('qrc:/qt/qml/Velquist/src/views/configuration/lgx/LuaScriptingView.qml', { model: content })
  })");
  // Setting the content is what starts the loading: the handler passes the model to setSource as
  // an initial property, so the editor is created with its model already in place.
  host->find("tab_loader")->setProperty("content", QVariant::fromValue(static_cast<QObject*>(&tab)));
  ASSERT_TRUE(wait_until([&] { return tab_item(host->view(), "script_editor") != nullptr; }, 3s, "editor drawn"))
      << host->errors().toStdString();
  QQuickItem* editor = tab_item(host->view(), "script_editor");
  EXPECT_EQ(editor->property("text").toString(), script);
  EXPECT_EQ(modified.count(), 0);
  EXPECT_FALSE(config.stale()) << "showing the script is no edit";

  editor->forceActiveFocus();
  // The cursor goes behind the last character; left at the start, the "x" would land in front of
  // the script and the comparison below would fail.
  editor->setProperty("cursorPosition", script.size());
  type_text(host->view(), "x");
  // Compared as a whole, so this also catches an editor that started empty and stored just the
  // typed "x" over the script.
  EXPECT_EQ(QString::fromStdString(config.scriptConfig.script), script + "x");
  EXPECT_TRUE(config.scriptConfig.stale);
  EXPECT_EQ(modified.count(), 1);
}

// Every tab's QML file loads over its model, filled from a whole configuration.
TEST(ConfigTabsRender, EveryTabDrawsOverItsModel) {
  test::ScopedFrameClock clock;
  TempSettings temp;
  LgxConfig config = rich_config();
  // The context borrows plain pointers to the configuration and the settings. Both are declared
  // before it and outlive every view built from it in the loop.
  ConfigViewContext context;
  context.vq_config = &config;
  context.settings = temp.settings.get();
  context.base_dir = VELQUIST_SOURCE_DIR;
  for (const auto& spec : config_tab_specs()) {
    const QString title = spec.title(config.capabilities);
    SCOPED_TRACE(title.toStdString());
    // Declared before the host, so at the end of each turn the host and its QML go first and the
    // model they point to goes last.
    std::unique_ptr<BaseConfigView> view = spec.build(context);
    ASSERT_NE(view, nullptr);
    view->on_config_updated(config);
    // Loaded by its file, as the screen does: a tab's file may share its name with its model's C++ type.
    auto host = dialog_host({1024, 700}, "Loader { objectName: 'tab_loader'; anchors.fill: parent; source: '" +
                                             QStringLiteral("qrc:/qt/qml/Velquist/src/") + view->view_qml() + "' }");
    QObject* loader = host->find("tab_loader");
    ASSERT_NE(loader, nullptr) << host->errors().toStdString();
    // The loader's item stays null when the file cannot be loaded, so a missing or broken QML file
    // fails at the assertion below, with the QML errors printed.
    auto* tab = loader->property("item").value<QObject*>();
    ASSERT_NE(tab, nullptr) << host->errors().toStdString();
    // Passed as a plain QObject, because the loop does not know the concrete type. A model
    // property declared with another type would not take the object, which is why it is read back
    // and compared.
    tab->setProperty("model", QVariant::fromValue(static_cast<QObject*>(view.get())));
    EXPECT_EQ(tab->property("model").value<QObject*>(), view.get()) << "the model's type fits";
    // Draws the tab once with its model set, so that the rendering is exercised as well as the
    // loading.
    host->grab();
  }
}

}  // namespace config_tabs_render_test

// The setup wizard drawn offscreen and driven like a user: the step strip, NEXT and the device buttons
// pressed, the connection note following the link, the streaming key typed, the write's box and the
// "Oops!" dialog of a refused write, EXIT's question.
#include "settings/velquist_user_prefs.h"
#include "support/ui/dialog_host.h"
#include "support/ui/input.h"
#include "support/wait.h"
#include "uix/util/widget_query.h"
#include "util/frame_clock.h"
#include "views/setup/setup_steps.h"
#include "views/setup/setup_view.h"
#include "setup_test_link.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace setup_wizard_screen_test {

using namespace velquist;
using namespace velquist::test;
using namespace std::chrono_literals;

// Loads the wizard from a step list written to a temporary folder and walks it through clicks and
// typed text. SetupScreen prepares the list, the window, the scripted link and a hand-driven
// clock, hands them to the model and enters the wizard before each test. A test first waits with
// drawn() for a step, because the loader replaces the step's items, and then presses, types or
// answers the link. The wizard's own delays pass only when the clock is advanced, while loading
// and popups are waited for in real time. SetupStripScreen reuses this with a longer list and a
// narrower window.
QQuickItem* named(QQuickView* view, const QString& name) { return widgetFind(view->contentItem(), "objectName", name); }

// The open popup whose title is given, or null.
QObject* open_dialog(QmlFixture& host, const QString& title) {
  for (QObject* o : host.root()->findChildren<QObject*>()) {
    // A popup is not an item in the visual tree, so the search goes through all QObjects; the
    // visible check passes over closed dialogs that still exist.
    if (widget_inherits(o, "QQuickPopup") && o->property("visible").toBool() && o->property("title").toString() == title) {
      return o;
    }
  }
  return nullptr;
}

class SetupScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto base = std::filesystem::path(dir.path().toStdString());
    std::filesystem::create_directories(base / "resource" / "setup");
    // The list has to be on disk before init() is called below; the temporary stream closes at the
    // end of this statement.
    std::ofstream(base / "resource" / "setup" / "setup.json") << steps;
    prefs = VelquistUserPrefs::create_instance(dir.path().toStdString(), dir.path().toStdString());
    host = dialog_host(window, R"(SetupView { objectName: "setup"; anchors.fill: parent })");
    QQuickItem* screen = named(host->view(), "setup");
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the host and
    // the model without checking them.
    ASSERT_NE(screen, nullptr) << host->errors().toStdString();
    model = screen->property("model").value<SetupView*>();
    ASSERT_NE(model, nullptr);
    SetupContext ctx;
    ctx.base_dir = base.string();
    ctx.vq_api = &link;
    ctx.settings = prefs.get();
    ctx.vq_config = &config;
    ctx.clock = &clock;
    model->init(ctx, std::make_unique<QmlSetupUi>(screen, [](const QString&) {}), false, false);
    // Connected before the wizard is entered, so no completion can be missed.
    QObject::connect(model, &SetupView::on_setup_complete, [this] { ++completed; });
    model->on_enter();
    clock.tick();
    clock.tick();
  }

  QQuickItem* next_button() { return named(host->view(), "setup_next"); }
  // Waits until the drawn step is the model's current one (the loader hands it over).
  bool drawn(const std::string& key) {
    return wait_until(
        [&] {
          // While the loader is switching steps its item can be null, so each link of this chain
          // is checked and the wait just polls again.
          auto* loader = named(host->view(), "setup_step");
          auto* item = loader ? loader->property("item").value<QQuickItem*>() : nullptr;
          auto* step = item ? item->property("step").value<InfoView*>() : nullptr;
          return step && step->step_key() == key && next_button();
        },
        5s, key.c_str());
  }
  void press_next() {
    click_item(next_button());
    clock.tick();
  }

  // SetUp runs after all the constructors, so a derived fixture can replace this list and the
  // window size in its own constructor.
  std::string steps = R"({"steps": [
      {"key": "intro", "title": "Welcome", "complete": false},
      {"key": "device", "title": "Device", "complete": false, "device": "LGX_R4"},
      {"key": "connection", "title": "Connection", "complete": false},
      {"key": "vantri", "title": "Streaming Key", "complete": false},
      {"key": "finish", "title": "Finish", "complete": false}]})";
  QSize window{1024, 600};
  QTemporaryDir dir;
  ManualFrameClock clock;
  std::shared_ptr<UserPrefs> prefs;
  LgxConfig config;
  setup_test::ScriptedLink link;
  // Declared after the link, the configuration, the settings and the clock, so the window and its
  // model are destroyed before the objects they point to.
  std::unique_ptr<QmlFixture> host;
  SetupView* model = nullptr;
  int completed = 0;
};

TEST_F(SetupScreen, WalksTheStepsAndShowsARefusedWrite) {
  ASSERT_TRUE(drawn("intro"));
  EXPECT_TRUE(named(host->view(), "setup_info_text")->property("text").toString().contains("This guide will help"));
  for (const char* title : {"Welcome", "Device", "Connection", "Streaming Key", "Finish"}) {
    EXPECT_NE(widgetFind(host->view()->contentItem(), "text", QString(title)), nullptr) << title;
  }
  EXPECT_EQ(next_button()->property("title").toString(), "NEXT");
  press_next();

  // Device: NEXT stays off until a model is pressed.
  ASSERT_TRUE(drawn("device"));
  // The step list names LGX_R4 for this step, but that does not count as a choice: the user still
  // has to press a model.
  EXPECT_FALSE(next_button()->isEnabled());
  QQuickItem* nano = nullptr;
  // The device buttons appear some time after the step itself; the pointer is caught in the poll
  // that first finds one.
  ASSERT_TRUE(wait_until([&] { return (nano = named(host->view(), "device_VLK_NANO")) != nullptr; }, 5s, "device list"));
  click_item(nano);
  EXPECT_EQ(model->setup_config()->device(), "VLK_NANO");
  ASSERT_TRUE(next_button()->isEnabled());
  press_next();

  // Connection: waits for the logger, then NEXT comes on.
  ASSERT_TRUE(drawn("connection"));
  link.is_connected = false;
  // The link is looked at only once per interval, so a change shows after the clock has moved by
  // that much. It starts out connected and is switched off first to get the waiting text.
  clock.advance(SelectConnectionView::CONNECTION_CHECK_INTERVAL);
  EXPECT_EQ(named(host->view(), "connection_status")->property("text").toString(), "Waiting for connection");
  EXPECT_FALSE(next_button()->isEnabled());
  link.is_connected = true;
  clock.advance(SelectConnectionView::CONNECTION_CHECK_INTERVAL);
  EXPECT_EQ(named(host->view(), "connection_status")->property("text").toString(), "Connected");
  ASSERT_TRUE(next_button()->isEnabled());
  press_next();

  // Streaming key: typed, cleaned, written; the write is refused.
  ASSERT_TRUE(drawn("vantri"));
  QQuickItem* field = named(host->view(), "device_id");
  ASSERT_NE(field, nullptr);
  field->forceActiveFocus();
  type_text(host->view(), "ab-c d_1!");
  press_next();
  ASSERT_EQ(link.written.size(), 1u);
  // The hyphen, the space and the exclamation mark are dropped and the underscore stays, so "ab-c
  // d_1!" is written as abcd_1; the field then shows the same text.
  EXPECT_EQ(link.written[0]["lgxCfg"]["connCfg"]["telCfg"]["deviceId"], "abcd_1");
  EXPECT_EQ(field->property("text").toString(), "abcd_1");
  QObject* box = host->root()->findChild<QObject*>("setup_box");
  ASSERT_NE(box, nullptr);
  ASSERT_TRUE(wait_opened(box));
  // The scripted link holds the write open until the test answers it, and NEXT stays off meanwhile
  // so that no second write can start.
  EXPECT_FALSE(next_button()->isEnabled());
  link.fail("refused setConnCfg");
  QObject* oops = nullptr;
  ASSERT_TRUE(wait_until([&] { return (oops = open_dialog(*host, "Oops!")) != nullptr; }, 5s, "Oops!"));
  ASSERT_TRUE(wait_opened(oops));
  ASSERT_TRUE(wait_closed(box));
  EXPECT_TRUE(next_button()->isEnabled());
  host->grab("setup_wizard_refused_write");
  QMetaObject::invokeMethod(oops, "dismiss");
  ASSERT_TRUE(wait_closed(oops));

  // Again: this time it succeeds, and the last step reads DONE.
  press_next();
  ASSERT_EQ(link.written.size(), 2u);
  // The success callback belongs to the second write, since each write replaces the pair of
  // callbacks stored by the one before.
  link.win();
  // The success and the closing of the box each have a delay on the clock; both must pass before
  // the next step is shown.
  clock.advance(InfoView::WRITE_SUCCESS_SECONDS);
  clock.advance(InfoView::CLOSE_DELAY);
  clock.tick();
  ASSERT_TRUE(drawn("finish"));
  ASSERT_TRUE(wait_closed(box));  // its modal shade takes touches until it is gone
  EXPECT_EQ(next_button()->property("title").toString(), "DONE");
  // Set to true first, and read back with true as the default, so only a stored false from DONE
  // can pass the check.
  prefs->set_pref("setup", "setup_enabled", true);
  press_next();
  EXPECT_FALSE(prefs->get_pref_bool("setup", "setup_enabled", true));
  clock.advance(SetupView::SETUP_COMPLETE_DELAY_SEC);
  EXPECT_EQ(completed, 1);
}

TEST_F(SetupScreen, ExitAsksWhetherToContinueNextTime) {
  ASSERT_TRUE(drawn("intro"));
  // Set to false first, so that the true read below can only come from pressing OK.
  prefs->set_pref("setup", "setup_enabled", false);
  click_item(named(host->view(), "setup_exit"));
  QObject* skip = nullptr;
  ASSERT_TRUE(wait_until([&] { return (skip = open_dialog(*host, "Skip")) != nullptr; }, 5s, "Skip"));
  ASSERT_TRUE(wait_opened(skip));
  QQuickItem* ok = skip->findChild<QQuickItem*>("dialogButton_OK");
  ASSERT_NE(ok, nullptr);
  EXPECT_NE(skip->findChild<QQuickItem*>("dialogButton_NO THANKS"), nullptr);
  click_item(ok);
  EXPECT_TRUE(wait_until([&] { return prefs->get_pref_bool("setup", "setup_enabled", false); }, 5s, "stored"));
  clock.advance(SetupView::SETUP_COMPLETE_DELAY_SEC);
  EXPECT_EQ(completed, 1);
}

// The shipped step list in a window too narrow for the whole strip: the first steps done, so the wizard
// opens half-way; the strip keeps the current step in view as NEXT moves it to the right-hand end.
class SetupStripScreen : public SetupScreen {
 protected:
  SetupStripScreen() {
    // Seven of the twelve steps are complete, so the wizard opens at the eighth, the tour, with
    // four more to go.
    steps = R"({"steps": [
      {"key": "intro", "title": "Welcome", "complete": true},
      {"key": "device", "title": "Device", "complete": true, "device": "LGX_R4"},
      {"key": "connection", "title": "Connection", "complete": true},
      {"key": "preset", "title": "Preset", "complete": true},
      {"key": "tracks", "title": "Tracks", "complete": true},
      {"key": "vantri", "title": "Streaming Key", "complete": true},
      {"key": "cellservice", "title": "Cellular Service", "complete": true},
      {"key": "tour", "title": "Tour", "complete": false},
      {"key": "configsetup", "title": "Setup", "complete": false},
      {"key": "dashboard", "title": "Dashboard", "complete": false},
      {"key": "analysis", "title": "Analysis", "complete": false},
      {"key": "finish", "title": "Finish", "complete": false}]})";
    window = {600, 500};
  }
  // The strip item of the current step lies wholly inside the strip's visible width.
  ::testing::AssertionResult current_item_shown(const char* title) {
    host->grab();  // the row places its items when the window draws
    QQuickItem* strip = named(host->view(), "setup_strip");
    QQuickItem* item = named(host->view(), QString("setup_strip_%1").arg(model->current_index()));
    if (!strip || !item) return ::testing::AssertionFailure() << "no strip item for " << title;
    // Looking for the title inside the item checks that the strip and the model agree on which
    // step is current.
    QQuickItem* label = widgetFind(item, "text", QString(title));
    if (!label) return ::testing::AssertionFailure() << "the current item is not " << title;
    // Mapping into the strip's coordinates takes the scrolling into account: a left edge of -40
    // means the item is partly scrolled out. Half a pixel is allowed for fractional positions, so
    // in a strip 600 wide a right edge of 600.4 passes and 601 does not.
    const QRectF r = item->mapRectToItem(strip, QRectF(0, 0, item->width(), item->height()));
    if (r.left() < -0.5 || r.right() > strip->width() + 0.5)
      return ::testing::AssertionFailure() << title << " at " << r.left() << ".." << r.right() << " of "
                                           << strip->width();
    return ::testing::AssertionSuccess();
  }
};

TEST_F(SetupStripScreen, TheStripFollowsTheCurrentStep) {
  const std::pair<const char*, const char*> walk[] = {
      {"tour", "Tour"}, {"configsetup", "Setup"}, {"dashboard", "Dashboard"}, {"analysis", "Analysis"}, {"finish", "Finish"}};
  for (const auto& [key, title] : walk) {
    ASSERT_TRUE(drawn(key));
    // The strip may need several frames to reach its place, so this is polled; the second call
    // only adds the measured position to a failure message.
    ASSERT_TRUE(wait_until([&] { return bool(current_item_shown(title)); }, 5s, title)) << current_item_shown(title);
    // On the last step the same button finishes the setup, so it is not pressed there.
    if (std::string(key) != "finish") press_next();
  }
  host->grab("setup_wizard_strip_at_finish");
  QQuickItem* strip = named(host->view(), "setup_strip");
  // Were the whole strip to fit the window, the current step would be in view without any
  // scrolling and the walk above would prove nothing.
  EXPECT_GT(strip->property("contentWidth").toDouble(), strip->width()) << "the strip is wider than the window";
  EXPECT_GT(strip->property("contentX").toDouble(), 0) << "scrolled to its end";
}

}  // namespace setup_wizard_screen_test

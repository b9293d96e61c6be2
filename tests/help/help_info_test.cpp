// First-use help bubbles on the manual frame clock: shown until acknowledged, closed after 30.01 s
// (fading out for 0.4 s, still taking taps), gone with the view they explain, texts read once.
#include "help/help_info.h"
#include "theme/metrics.h"
#include "uix/fresh_arrival.h"
#include "util/json.h"
#include "util/log.h"

#include "support/frame_clock.h"
#include "support/test_paths.h"
#include "support/ui/input.h"
#include "support/ui/render.h"
#include "support/wait.h"

#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

using namespace velquist;
using namespace velquist::test;

namespace {

const char* kPage = R"(
import QtQuick
import Velquist
Rectangle {
    color: "#202020"
    property int taps_beneath: 0
    Rectangle {
        objectName: "target"; x: 400; y: 250; width: 200; height: 100; color: "#303030"
        // What lies beneath a tip: the whole page takes taps.
    }
    MouseArea { anchors.fill: parent; z: -1; onClicked: parent.taps_beneath++ }
}
)";

class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HelpInfo::set_seen_store(store);
    HelpInfo::set_help_file(std::string(VELQUIST_RESOURCE_DIR) + "/help/help_text.json");
    page = std::make_unique<QmlFixture>(kPage, QSize(1000, 600));
    engine_help = page->view()->engine()->singletonInstance<HelpInfo*>(qmlTypeId("Velquist", 1, 0, "HelpInfo"));
  }

  QList<QQuickItem*> bubbles(const QString& key) {
    QList<QQuickItem*> out;
    for (auto* c : page->view()->contentItem()->childItems())
      if (c->objectName() == "helpBubble_" + key) out << c;
    return out;
  }
  void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }

  test::ScopedFrameClock clock;
  std::shared_ptr<InMemoryHelpSeenStore> store = std::make_shared<InMemoryHelpSeenStore>();
  std::unique_ptr<QmlFixture> page;
  HelpInfo* engine_help = nullptr;
};

}  // namespace

TEST_F(HelpTest, ShownUntilGotItThenNeverAgain) {
  auto* target = page->find("target");
  engine_help->help_popup("lap_setup", target, "right_mid", 2.0);
  clock.advance(1.9);
  EXPECT_TRUE(bubbles("lap_setup").isEmpty());  // the delay first
  clock.advance(0.2);
  auto shown = bubbles("lap_setup");
  ASSERT_EQ(shown.size(), 1);
  QQuickItem* b = shown.first();
  EXPECT_EQ(b->property("title_text").toString(), "Set up your track any time");
  // 500 x 200 dp, centred on the target (its centre at 500, 300)
  EXPECT_DOUBLE_EQ(b->width(), dp(500));
  EXPECT_DOUBLE_EQ(b->x() + b->width() / 2, 500);
  EXPECT_DOUBLE_EQ(b->y() + b->height() / 2, 300);
  page->grab("help_bubble_lap_setup");

  auto* got_it = b->findChild<QQuickItem*>("helpGotIt");
  ASSERT_TRUE(got_it);
  clock.advance(FreshArrival::REACTION_TIME);  // seen before it is pressed
  click_item(got_it);
  EXPECT_TRUE(store->seen("lap_setup"));
  // It fades out, and a second tap meant for it lands on it.
  click_item(got_it);
  clock.advance(0.41);
  settle();
  EXPECT_TRUE(bubbles("lap_setup").isEmpty());
  EXPECT_EQ(page->root()->property("taps_beneath").toInt(), 0);

  engine_help->help_popup("lap_setup", target);
  clock.advance(0.1);
  EXPECT_TRUE(bubbles("lap_setup").isEmpty());
  EXPECT_EQ(clock.pending(), 0u);  // the acknowledged bubble's dismissal went with it
}

// Tips due at once come one after the other: the next once the one shown has left, a key asked for again
// while shown or waiting only once.
TEST_F(HelpTest, TipsDueTogetherShowOneAtATime) {
  auto* target = page->find("target");
  engine_help->help_popup("lap_setup", target, "right_mid");
  engine_help->help_popup("gps_warning", target, "top_mid");
  engine_help->help_popup("lap_setup", target, "right_mid");
  engine_help->help_popup("gps_warning", target, "top_mid");
  clock.tick();
  ASSERT_EQ(bubbles("lap_setup").size(), 1);
  EXPECT_TRUE(bubbles("gps_warning").isEmpty());
  clock.advance(FreshArrival::REACTION_TIME);
  click_item(bubbles("lap_setup").first()->findChild<QQuickItem*>("helpGotIt"));
  clock.advance(0.2);
  EXPECT_TRUE(bubbles("gps_warning").isEmpty()) << "not while the first fades out";
  clock.advance(0.3);
  settle();
  clock.tick();
  EXPECT_TRUE(bubbles("lap_setup").isEmpty());
  ASSERT_EQ(bubbles("gps_warning").size(), 1);
  QMetaObject::invokeMethod(bubbles("gps_warning").first(), "dismiss");
  settle();
  clock.advance(0.1);
  EXPECT_TRUE(bubbles("gps_warning").isEmpty() && bubbles("lap_setup").isEmpty()) << "each key was asked for once";
}

TEST_F(HelpTest, LeftAloneClosesAfterTimeoutAndComesBack) {
  auto* target = page->find("target");
  engine_help->help_popup("gps_warning", target, "top_mid");
  clock.tick();
  ASSERT_EQ(bubbles("gps_warning").size(), 1);
  clock.advance(30.0);
  EXPECT_EQ(bubbles("gps_warning").size(), 1);
  clock.advance(0.02);
  // Time is up: it fades out, and a tap on it in that moment goes no further than the tip.
  ASSERT_EQ(bubbles("gps_warning").size(), 1);
  EXPECT_TRUE(bubbles("gps_warning").first()->property("leaving").toBool());
  click_item(bubbles("gps_warning").first()->findChild<QQuickItem*>("helpText"));
  clock.advance(0.4);
  settle();
  EXPECT_TRUE(bubbles("gps_warning").isEmpty());
  EXPECT_EQ(page->root()->property("taps_beneath").toInt(), 0);
  EXPECT_FALSE(store->seen("gps_warning"));
  engine_help->help_popup("gps_warning", target, "top_mid");
  clock.tick();
  EXPECT_EQ(bubbles("gps_warning").size(), 1);  // still due
}

// Withdrawn, a tip goes whether shown, waiting its turn or still to fall due, and stays due: the next
// request shows it.
TEST_F(HelpTest, WithdrawnItGoesShownWaitingOrStillToComeAndStaysDue) {
  auto* target = page->find("target");
  engine_help->help_popup("lap_setup", target, "right_mid");
  engine_help->help_popup("gps_warning", target, "top_mid");
  engine_help->help_popup("tpms_intro", target, "top_mid", 1.0);
  clock.tick();
  ASSERT_EQ(bubbles("lap_setup").size(), 1);
  for (const char* key : {"lap_setup", "gps_warning", "tpms_intro"}) engine_help->withdraw(key);
  clock.advance(0.5);
  settle();
  clock.advance(1.0);
  settle();
  for (const char* key : {"lap_setup", "gps_warning", "tpms_intro"}) {
    EXPECT_TRUE(bubbles(key).isEmpty()) << key;
    EXPECT_FALSE(store->seen(key)) << key;
  }
  engine_help->help_popup("gps_warning", target, "top_mid");
  clock.tick();
  EXPECT_EQ(bubbles("gps_warning").size(), 1);
}

// A tip goes with the view it explains (its tab or screen hidden); one asked for with a delay is not
// shown over a view hidden by then, and stays due.
TEST_F(HelpTest, GoesWithItsViewAndIsNotShownOverAHiddenOne) {
  auto* target = page->find("target");
  engine_help->help_popup("tpms_intro", target, "right_mid");
  clock.tick();
  ASSERT_EQ(bubbles("tpms_intro").size(), 1);
  target->setVisible(false);
  settle();
  EXPECT_TRUE(bubbles("tpms_intro").isEmpty());
  EXPECT_FALSE(store->seen("tpms_intro"));

  engine_help->help_popup("tpms_intro", target, "right_mid", 0.5);
  clock.advance(0.6);
  EXPECT_TRUE(bubbles("tpms_intro").isEmpty());
  target->setVisible(true);
  engine_help->help_popup("tpms_intro", target, "right_mid");
  clock.tick();
  ASSERT_EQ(bubbles("tpms_intro").size(), 1);
  // A tap as the tip appears was aimed at what lay there: it goes beneath. Once the tip has been seen, taps
  // on its text stop there.
  QQuickItem* text = bubbles("tpms_intro").first()->findChild<QQuickItem*>("helpText");
  click_item(text);
  EXPECT_EQ(page->root()->property("taps_beneath").toInt(), 1);
  clock.advance(FreshArrival::REACTION_TIME);
  click_item(text);
  EXPECT_EQ(page->root()->property("taps_beneath").toInt(), 1);
}

// Every tip shows its whole text: a long one makes its bubble taller, inside the window; in a window too
// low even for that, its text scrolls to its last line.
TEST_F(HelpTest, EveryTipShowsItsWholeText) {
  const Json doc = Json::parse(json::read_file(std::string(VELQUIST_RESOURCE_DIR) + "/help/help_text.json"));
  auto* target = page->find("target");
  for (const auto& [key, entry] : doc.items()) {
    SCOPED_TRACE(key);
    engine_help->help_popup(QString::fromStdString(key), target, "right_mid");
    clock.tick();
    auto shown = bubbles(QString::fromStdString(key));
    ASSERT_EQ(shown.size(), 1);
    QQuickItem* b = shown.first();
    auto* text = b->findChild<QQuickItem*>("helpText");
    auto* view = b->findChild<QQuickItem*>("helpTextView");
    ASSERT_TRUE(text && view);
    wait_laid_out(page->view());
    EXPECT_GE(view->height() + 0.5, text->implicitHeight()) << "the text cut in a bubble " << b->height() << " high";
    EXPECT_GE(b->y(), 0);
    EXPECT_LE(b->y() + b->height(), page->view()->height());
    if (key == "dbc_import") page->grab("help_bubble_dbc_import");
    QMetaObject::invokeMethod(b, "dismiss");
    settle();
  }

  QmlFixture low(kPage, QSize(800, 260));
  auto* low_help = low.view()->engine()->singletonInstance<HelpInfo*>(qmlTypeId("Velquist", 1, 0, "HelpInfo"));
  low_help->help_popup("dbc_import", low.find("target"), "right_mid");
  clock.tick();
  QQuickItem* b = nullptr;
  for (auto* c : low.view()->contentItem()->childItems())
    if (c->objectName() == "helpBubble_dbc_import") b = c;
  ASSERT_TRUE(b);
  wait_laid_out(low.view());
  EXPECT_LE(b->height(), 260);
  auto* view = b->findChild<QQuickItem*>("helpTextView");
  auto* text = b->findChild<QQuickItem*>("helpText");
  ASSERT_TRUE(view && text);
  EXPECT_LT(view->height(), text->implicitHeight());
  EXPECT_TRUE(view->property("interactive").toBool()) << "the rest of the text scrolls";
  EXPECT_GE(view->property("contentHeight").toDouble() + 0.5, text->implicitHeight());
  QMetaObject::invokeMethod(b, "dismiss");
  settle();
}

TEST_F(HelpTest, TextsReadOnceAndFailuresAreLogged) {
  QTemporaryDir dir;
  const std::string path = QDir(dir.path()).filePath("help_text.json").toStdString();
  json::write_file_atomic(path, R"({"a": {"title": "A", "text": "first"}, "b": {"title": "B", "text": "second"}})");
  HelpInfo::set_help_file(path);
  ASSERT_TRUE(HelpInfo::get_helptext("a"));
  std::filesystem::remove(path);  // a second read would fail
  auto b = HelpInfo::get_helptext("b");
  ASSERT_TRUE(b);
  EXPECT_EQ((*b)["text"], "second");

  vlog::init(spdlog::level::warn);
  const auto before = vlog::recent_lines().size();
  EXPECT_FALSE(HelpInfo::get_helptext("missing"));
  auto lines = vlog::recent_lines();
  ASSERT_GT(lines.size(), before);
  EXPECT_NE(lines.back().find("HelpInfo: Could not load help for key missing"), std::string::npos);

  // An unreadable file: a critical line, no bubble, and the next request tries again.
  HelpInfo::set_help_file(path + ".absent");
  engine_help->help_popup("a", page->find("target"));
  clock.tick();
  EXPECT_TRUE(bubbles("a").isEmpty());
  EXPECT_NE(vlog::recent_lines().back().find("HelpInfo: Failed to show help popup: "), std::string::npos);
  json::write_file_atomic(path + ".absent", R"({"a": {"title": "A", "text": "first"}})");
  engine_help->help_popup("a", page->find("target"));
  clock.tick();
  EXPECT_EQ(bubbles("a").size(), 1);
}

TEST(HelpTextFile, EveryKeyTheViewsAskForHasTitleAndText) {
  const Json doc = Json::parse(json::read_file(std::string(VELQUIST_RESOURCE_DIR) + "/help/help_text.json"));
  for (const char* key : {"analysis_welcome", "dbc_import", "can_mapping_help", "vq_write_config", "driverid_intro",
                          "scan_driver_device", "msc_mode", "format_flash_storage", "send_app_telemetry_help",
                          "gps_warning", "obdii_preset_help", "tpms_intro", "tpms_tag_hint", "scan_tpms_device",
                          "wifi_warning", "dashboard_gauge_help", "lap_setup"}) {
    ASSERT_TRUE(doc.contains(key)) << key;
    EXPECT_FALSE(doc[key].value("title", "").empty()) << key;
    EXPECT_GT(doc[key].value("text", "").size(), 40u) << key;
  }
}

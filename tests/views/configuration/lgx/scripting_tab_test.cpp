// The Scripting / Logs tab: the log window, polling and log replies through the fake logger, the level
// and run commands, the script editor and presets, and the Lua highlighter.
#include "views/configuration/lgx/lua_scripting_view.h"

#include "views/configuration/config_test_support.h"
#include "support/frame_clock.h"
#include "support/live_link.h"
#include "support/wait.h"
#include "uix/util/window_util.h"
#include "util/gui_thread.h"
#include "vantri_api/types/vantri_records.h"

#include <gtest/gtest.h>

using namespace velquist;
using namespace velquist::config_test;
using namespace velquist::test;
using namespace std::chrono_literals;

namespace scripting_tab_test {

// Follows the tab from log text to script editing. Log replies arrive over a live link to a fake
// logger and are trimmed into a window of limited length, while polling runs on a frame clock that
// the tests move by hand. Script edits and presets go into the configuration the view was filled
// from, and a spy counts which of them are reported as changes. The highlighter is tested on its
// own, line by line, with the state at the end of one line handed to the next.
TEST(LogWindow, RemovesCarriageReturnsAndNulsAndKeepsTheNewestUpToTheCap) {
  const QString nine_hundred(900, 'a');
  const QString reply = QString(299, 'b') + "z";
  // 900 old characters and 300 new ones make 1200, so the oldest 200 go: 700 of the 'a' remain,
  // followed by the whole reply.
  const QString phone = append_to_log_window(nine_hundred, reply, LuaScriptingView::LOGWINDOW_MAX_LENGTH_MOBILE);
  EXPECT_EQ(phone.size(), 1000);
  EXPECT_TRUE(phone.endsWith("bz"));
  EXPECT_TRUE(phone.startsWith(QString(700, 'a') + "b"));
  EXPECT_EQ(append_to_log_window("", QString("one\r\ntwo\r\n") + QChar('\0'), 10000), "one\ntwo\n");
  EXPECT_EQ(append_to_log_window("x", "", 10000), "x");
}

struct ScriptTab {
  explicit ScriptTab(bool has_script = true) {
    FakeLogger script = FakeLogger::with_default_script();
    script.reply("getLogfile", Json{{"logfile", "[lua] started\r\n"}});
    link = std::make_unique<LiveLink>(std::move(script));
    // Must come before the view is built, because the constructor is given these capabilities.
    if (!has_script) config.capabilities.storage.script = 0;
    config.set_stale(false);
    ConfigViewKeywords k;
    k.vq_api = link->api.get();
    // The last argument tells whether the host is a Raspberry Pi; here it is not, so the keyboard
    // mode stays as it was.
    view = std::make_unique<LuaScriptingView>(config.capabilities, k, &ui, HostPlatform::Linux, false);
    view->on_config_updated(config);
  }
  void advance(double seconds) {
    clock.advance(seconds);
    QCoreApplication::sendPostedEvents();
  }
  int log_requests() { return link->fake.logger().count("getLogfile"); }
  test::ScopedFrameClock clock;
  RecordingUi ui;
  LgxConfig config = rich_config();
  std::unique_ptr<LiveLink> link;
  // Declared last and so destroyed first, while the link, the config and the ui it was given still
  // exist.
  std::unique_ptr<LuaScriptingView> view;
};

TEST(ScriptingTab, PollsOnceASecondAndStopsAtOnce) {
  ScriptTab t;
  EXPECT_FALSE(t.view->polling());
  t.advance(3);
  ASSERT_TRUE(t.link->sync());
  EXPECT_EQ(t.log_requests(), 0) << "polling is off when the tab is built";
  t.view->set_polling(true);
  // Each advance of one second is expected to send one request, so two steps make two.
  t.advance(1);
  t.advance(1);
  ASSERT_TRUE(t.link->sync());
  EXPECT_EQ(t.log_requests(), 2);
  ASSERT_TRUE(wait_until([&] { return t.view->log_text() == "[lua] started\n[lua] started\n"; }, 10s, "both replies"));
  t.view->set_polling(false);
  // Three more seconds without a request show that no poll was left pending when polling was
  // switched off.
  t.advance(3);
  ASSERT_TRUE(t.link->sync());
  EXPECT_EQ(t.log_requests(), 2);
  t.view->clear_log();
  EXPECT_EQ(t.view->log_text(), "");
}

TEST(ScriptingTab, ADiscardedTabGetsNoFurtherLogMessages) {
  ScriptTab t;
  ConfigViewKeywords k;
  k.vq_api = t.link->api.get();
  // A second tab on the same api, so every log reply reaches both for as long as both exist.
  auto discarded = std::make_unique<LuaScriptingView>(t.config.capabilities, k, &t.ui, HostPlatform::Linux, false);
  // One reply while both tabs live, then the tab is discarded and another reply comes.
  t.link->api->getLogfile();
  ASSERT_TRUE(t.link->sync());
  discarded.reset();
  // Delivers whatever was still posted when the tab was destroyed, before the next reply is asked
  // for.
  QCoreApplication::sendPostedEvents();
  t.link->api->getLogfile();
  ASSERT_TRUE(t.link->sync());
  // The live tab heard both; a call into the discarded one would have crashed.
  EXPECT_EQ(t.view->log_text(), "[lua] started\n[lua] started\n");
}

TEST(ScriptingTab, LevelAndRunReportThroughToasts) {
  ScriptTab t;
  EXPECT_EQ(t.view->log_level()->text(), "Info");
  t.view->run_script();
  ASSERT_TRUE(wait_until([&] { return t.ui.toasts.contains("Script restarted"); }, 10s, "the run reply"));
  EXPECT_EQ(t.link->lines_of("runScript").size(), 1u);

  t.view->pick_log_level("Debug");
  ASSERT_TRUE(wait_until([&] { return t.link->lines_of("setLogfileLevel").size() == 1; }, 10s, "the level command"));
  // The name shown to the user is sent as a number; "Debug" goes out as 7.
  EXPECT_EQ(t.link->lines_of("setLogfileLevel")[0], R"({"setLogfileLevel":{"level":7}})");

  t.link->fake.logger().refuse("setLogfileLevel");
  t.view->pick_log_level("Error");
  ASSERT_TRUE(wait_until(
      [&] {
        // The failure depends on the link's own reply clock, which is moved by 0.1 s at each poll,
        // and the posted events are then delivered so that the toast can appear.
        t.link->replies.advance(0.1);
        QCoreApplication::sendPostedEvents();
        return !t.ui.toasts.filter("Error Setting Logfile Level:\n\n").isEmpty();
      },
      20s, "the level failure"));
}

TEST(ScriptingTab, EditsRecordAndAReadShowsTheLoggersScript) {
  ScriptTab t;
  Spy modified(t.view.get(), &BaseConfigView::on_config_modified);
  const QString read = t.view->script();
  // The editor reports a change even when the view itself filled it. Text equal to the stored
  // script must not count, or opening the tab would mark the configuration as modified.
  t.view->on_script_edited(read);  // the editor echoing the filled text
  EXPECT_EQ(modified.count(), 0);
  t.view->on_script_edited("print('pit')");
  EXPECT_EQ(t.config.scriptConfig.script, "print('pit')");
  EXPECT_TRUE(t.config.scriptConfig.stale);
  EXPECT_EQ(modified.count(), 1);

  // Imitates a fresh read from the logger: the old script is back and the stale flag is down. The
  // fill that follows must show it without counting as an edit, so the count stays at one.
  t.config.scriptConfig.script = read.toStdString();
  t.config.scriptConfig.stale = false;
  t.view->on_config_updated(t.config);
  EXPECT_EQ(t.view->script(), read);
  EXPECT_FALSE(t.config.scriptConfig.stale);
  EXPECT_EQ(modified.count(), 1);
}

TEST(ScriptingTab, PresetImportAsksBeforeReplacingAScript) {
  ScriptTab t;
  Spy modified(t.view.get(), &BaseConfigView::on_config_modified);
  const Json preset = Json::parse(R"({"scriptCfg": {"data": "function onTick() end"}})");
  ASSERT_FALSE(t.view->script().isEmpty());
  t.view->import_preset_data(preset);
  ASSERT_EQ(t.ui.confirms.size(), 1u);
  EXPECT_EQ(t.ui.confirms[0].message, "Overwrite existing script?");
  // Declining leaves both the script and the modification count alone. The second import asks
  // again and is answered at index 1.
  t.ui.confirm_answers[0](false);
  EXPECT_NE(t.view->script(), "function onTick() end");
  EXPECT_EQ(modified.count(), 0);
  t.view->import_preset_data(preset);
  t.ui.confirm_answers[1](true);
  EXPECT_EQ(t.config.scriptConfig.script, "function onTick() end");
  EXPECT_EQ(modified.count(), 1);
  // Saving gives back the very JSON that was imported, so a preset survives the round trip.
  EXPECT_EQ(t.view->save_preset_data(), preset);

  // A preset without a script is told as such and sent to no crash report.
  std::vector<std::string> reported;
  set_gui_exception_handler([&](std::string_view where) { reported.emplace_back(where); });
  // In turn: no scriptCfg, no data in it, data that is not text, and JSON null. Each gives the
  // same message and leaves the current script in place.
  for (const char* bad : {R"({"other": 1})", R"({"scriptCfg": {}})", R"({"scriptCfg": {"data": 7}})", "null"}) {
    SCOPED_TRACE(bad);
    t.view->import_preset_data(Json::parse(bad));
    EXPECT_EQ(t.ui.last_popup(), "Error|There was an error loading the preset:\n\nthe preset holds no script");
    EXPECT_EQ(t.config.scriptConfig.script, "function onTick() end");
  }
  // The handler refers to a local vector, so it must be removed before this test ends.
  set_gui_exception_handler({});
  EXPECT_TRUE(reported.empty());

  // A shared preset of the cloud service carries the same data.
  vantri::VantriPreset shared;
  shared.preset_data = Json::parse(R"({"scriptCfg": {"data": "-- shared"}})");
  t.view->import_shared_preset(shared);
  // Two questions came from the earlier imports and this is the third, so the four bad presets
  // were rejected without asking anything.
  ASSERT_EQ(t.ui.confirms.size(), 3u);
  t.ui.confirm_answers[2](true);
  EXPECT_EQ(t.config.scriptConfig.script, "-- shared");
  EXPECT_EQ(modified.count(), 2);
}

TEST(ScriptingTab, OnARaspberryPiBothKeyboardsType) {
  // The keyboard mode is shared by the whole process. The test needs it at System to begin with
  // and puts it back at the end, so that later tests are not affected.
  ASSERT_EQ(keyboard_mode(), KeyboardMode::System);
  RecordingUi ui;
  LgxConfig config = rich_config();
  LuaScriptingView elsewhere(config.capabilities, {}, &ui, HostPlatform::Linux, false);
  EXPECT_EQ(keyboard_mode(), KeyboardMode::System);
  LuaScriptingView pi(config.capabilities, {}, &ui, HostPlatform::Linux, true);
  EXPECT_EQ(keyboard_mode(), KeyboardMode::SystemAndMulti);
  set_keyboard_mode(KeyboardMode::System);
}

// The config still carries a script, but with script storage at 0 the view neither shows it nor
// offers an editor, and only the log part remains.
TEST(ScriptingTab, WithoutScriptStorageItIsTheLogsTab) {
  ScriptTab t(false);
  EXPECT_EQ(t.view->title(), "Logs");
  EXPECT_FALSE(t.view->has_script());
  EXPECT_EQ(t.view->script(), "");
  EXPECT_EQ(t.view->log_cap(), LuaScriptingView::LOGWINDOW_MAX_LENGTH_DESKTOP);
}

TEST(LuaHighlighter, ClassifiesKeywordsStringsCommentsAndNumbers) {
  using K = LuaHighlighter::Kind;
  auto kinds_of = [](const QString& line, int state, int* end_state = nullptr) {
    std::vector<K> kinds;
    const int s = LuaHighlighter::classify(line, state, kinds);
    // Turns each kind into one letter, using the enum value as an index into "KSCN.", so the
    // enum's order matters: keyword, string, comment, number, plain. The result has one letter per
    // input character and can be compared column by column.
    if (end_state) *end_state = s;
    QString out;
    for (K k : kinds) out += "KSCN."[k];
    return out;
  };
  EXPECT_EQ(kinds_of("local x = 0x1F", LuaHighlighter::Normal), "KKKKK.....NNNN");
  // The escaped quote does not end the string, which runs on to the next bare quote.
  EXPECT_EQ(kinds_of("s = \"a\\\"b\" -- c", LuaHighlighter::Normal), "....SSSSSS.CCCC");
  // A string opened with two equal signs closes only at a bracket pair with two, so the "]]"
  // inside belongs to the text.
  EXPECT_EQ(kinds_of("t = [==[x]]y]==] 1e3", LuaHighlighter::Normal), "....SSSSSSSSSSSS.NNN");
  // "ends" begins with the keyword "end" but is a longer name, so it stays plain.
  EXPECT_EQ(kinds_of("ends = 1.5", LuaHighlighter::Normal), ".......NNN");
  int state = 0;
  EXPECT_EQ(kinds_of("x --[[ open", LuaHighlighter::Normal, &state), "..CCCCCCCCC");
  // The state joins the kind of open block with its number of equal signs, here none.
  EXPECT_EQ(state, LuaHighlighter::InLongComment | 0);
  EXPECT_EQ(kinds_of("still ]] if", state, &state), "CCCCCCCC.KK");
  EXPECT_EQ(state, LuaHighlighter::Normal);
  EXPECT_EQ(kinds_of("a = [=[", LuaHighlighter::Normal, &state), "....SSS");
  // "[=[" carries one equal sign, which the state keeps for the next line. There a bare "]]" does
  // not match and is still string text.
  EXPECT_EQ(state, LuaHighlighter::InLongString | 1);
  EXPECT_EQ(kinds_of("]]", state, &state), "SS");
}

}  // namespace scripting_tab_test

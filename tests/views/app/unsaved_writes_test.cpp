// A configuration write that stopped before the logger saved it (a lost link, the program ended part-way) is
// remembered in the user data folder and told at that logger's next connection, this run or the next, with
// what to do; WRITE then saves it and the user's READ forgets it. A logger without a serial number is told of
// only in words that do not claim it is the one written to.
#include "views/app/unsaved_writes.h"

#include "config/lgxconfig.h"
#include "support/fake_logger.h"
#include "support/log_capture.h"
#include "support/pulled_transport.h"
#include "support/ui/app_fixture.h"
#include "util/json.h"
#include "views/app/config_wiring.h"
#include "views/app/link_controller.h"
#include "views/app/velquist_app.h"
#include "views/configuration/lgx/config_view_model.h"

#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace velquist;
using namespace velquist::test;

namespace unsaved_writes_test {

using namespace config_wiring;

VersionConfig logger_of(const std::string& model, const std::string& serial) {
  VersionConfig v;
  v.name = model;
  v.friendlyName = model == "LGX_R3" ? "Velquist/Pro R3" : "Velquist/Pro R2";
  v.serial = serial;
  v.major = 2;
  v.minor = 12;
  return v;
}

// A logger whose name holds a line break, markup and a right-to-left override, and whose serial number is
// 3,000 characters long.
VersionConfig odd_logger() {
  VersionConfig v = logger_of("LGX_R3", std::string(3000, '7'));
  v.friendlyName = "Pit\nBox \u202E<b>2</b>";
  return v;
}

std::string file_text(const std::filesystem::path& path) {
  try {
    return json::read_file(path);
  } catch (const std::exception&) {
    return {};
  }
}

// Which logger found an entry stands for, and how it is told.
TEST(UnsavedWrites, AnEntryStandsForItsLoggerAloneAndOneWithoutASerialOnlyInWordsThatSaySo) {
  struct Case {
    const char* what;
    VersionConfig written;
    VersionConfig found;
    std::optional<std::string> says;  // a text the notice holds; none: no notice
    const char* never;                // a text the notice never holds
  };
  const Case cases[] = {
      {"the same logger", logger_of("LGX_R3", "0031442"), logger_of("LGX_R3", "0031442"),
       "The last configuration write to Velquist/Pro R3 (serial 0031442) stopped before the logger saved it", "either"},
      {"another serial", logger_of("LGX_R3", "0031442"), logger_of("LGX_R3", "0099999"), std::nullopt, ""},
      {"another model", logger_of("LGX_R3", "0031442"), logger_of("LGX_R2", "0031442"), std::nullopt, ""},
      {"no serial, none found", logger_of("LGX_R3", ""), logger_of("LGX_R3", ""),
       "A configuration write to a Velquist/Pro R3 without a serial number stopped before the logger saved it. This "
       "logger has no serial number either, so whether it is that one cannot be told.",
       "The last"},
      {"no serial, one found", logger_of("LGX_R3", ""), logger_of("LGX_R3", "0031442"), std::nullopt, ""},
      // A serial number with nothing visible in it is none.
      {"a blank serial, NULs found", logger_of("LGX_R3", " "), logger_of("LGX_R3", std::string(4, '\0')),
       "A configuration write to a Velquist/Pro R3 without a serial number stopped before the logger saved it. This "
       "logger has no serial number either",
       "The last"},
      {"a blank serial, one found", logger_of("LGX_R3", " "), logger_of("LGX_R3", "0031442"), std::nullopt, ""},
      // Its name and serial number as the logger sent them: shown short, on one line, in their own direction.
      {"a name of lines, a serial of 3,000 characters", odd_logger(), odd_logger(),
       "The last configuration write to Pit Box <b>2</b> (serial " + std::string(19, '7') + "\u2026) stopped", "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    UnsavedWrites writes(dir.path().toStdString());
    writes.remember(c.written, {"analogCfg"});
    const std::optional<std::string> notice = writes.notice(c.found);
    ASSERT_EQ(notice.has_value(), c.says.has_value()) << notice.value_or("");
    if (!notice) continue;
    EXPECT_NE(notice->find(*c.says), std::string::npos) << *notice;
    EXPECT_EQ(notice->find(c.never), std::string::npos) << *notice;
    EXPECT_NE(notice->find("WRITE again to keep those settings, or READ"), std::string::npos) << *notice;
  }
}

// Entries last from one run to the next, with the sections of every stopped write; a write of no section is
// no entry; forgetting one keeps the others; a file that does not read is kept aside.
TEST(UnsavedWrites, EntriesAreKeptInTheDataFolderUntilForgotten) {
  QTemporaryDir dir;
  const std::filesystem::path folder = dir.path().toStdString();
  const VersionConfig r3 = logger_of("LGX_R3", "0031442");
  const VersionConfig r2 = logger_of("LGX_R2", "0002211");
  {
    UnsavedWrites writes(folder);
    writes.remember(r3, {"analogCfg"});
    writes.remember(r3, {"gpioCfg", "analogCfg"});
    writes.remember(r2, {});
  }
  UnsavedWrites again(folder);
  ASSERT_EQ(again.entries().size(), 1u);
  EXPECT_EQ(again.find(r3)->sections, (std::vector<std::string>{"analogCfg", "gpioCfg"}));
  EXPECT_FALSE(again.find(r2));
  // Noted at once, written on the note's worker; the note is kept once its save has run.
  const std::shared_future<void> kept = again.remember(r2, {"connCfg"});
  EXPECT_TRUE(again.find(r2));
  kept.wait();
  EXPECT_TRUE(UnsavedWrites(folder).find(r2));
  again.forget(r3);
  ASSERT_TRUE(again.wait_saved());
  EXPECT_FALSE(UnsavedWrites(folder).find(r3));
  EXPECT_TRUE(UnsavedWrites(folder).find(r2));

  const std::filesystem::path file = folder / UnsavedWrites::FILE_NAME;
  json::write_file_atomic(file, "{\"loggers\": [{\"model\": 3");
  UnsavedWrites broken(folder);
  EXPECT_TRUE(broken.entries().empty());
  EXPECT_EQ(file_text(folder / (std::string(UnsavedWrites::FILE_NAME) + ".bad")), "{\"loggers\": [{\"model\": 3");
}

// The note's file as a list of `count` loggers of model LGX_R2, one of them (when `odd` is set) written as that
// text.
std::string note_of(std::size_t count, const std::string& odd = {}) {
  std::string text = "{\"loggers\": [";
  for (std::size_t i = 0; i < count; ++i) {
    text += i ? "," : "";
    text += i == 1 && !odd.empty()
                ? odd
                : "{\"model\": \"LGX_R2\", \"serial\": \"S" + std::to_string(i) + "\", \"sections\": [\"gpsCfg\"]}";
  }
  return text + "]}";
}

// A note's file that is no small file, or holds what does not read, never holds up the start: what is no regular
// file or is larger than the bound is set aside unread, with a warning; an entry that does not read is skipped
// and counted, the others kept, and the file as it was kept aside; the newest entries are kept up to the bound.
TEST(UnsavedWrites, ABrokenNoteIsSetAsideAndAnEntryThatDoesNotReadCostsOnlyItself) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> make;
    std::size_t kept;
    bool moved;  // set aside whole, else copied aside and read
  };
  const auto text = [](std::string t) { return [t](const std::filesystem::path& p) { json::write_file_atomic(p, t); }; };
  const Case cases[] = {
      {"a link to /dev/zero", [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); },
       0, true},
      {"a FIFO", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, 0, true},
      {"a link to nowhere", [](const std::filesystem::path& p) { std::filesystem::create_symlink(p.string() + ".x", p); },
       0, true},
      {"larger than the bound", text(std::string(UnsavedWrites::FILE_LIMIT + 1, ' ')), 0, true},
      {"300,001 entries", text(note_of(300001)), 0, true},
      {"no list of loggers", text("{\"loggers\": {}}"), 0, true},
      {"a serial number that is a number", text(note_of(3, R"({"model": "LGX_R2", "serial": 7})")), 2, false},
      {"an entry that is a number", text(note_of(3, "7")), 2, false},
      {"a section key that is a number", text(note_of(3, R"({"model": "LGX_R2", "serial": "S1", "sections": [1, "gpsCfg"]})")),
       3, false},
      {"an entry longer than the bound",
       text(note_of(3, R"({"model": "LGX_R2", "serial": ")" + std::string(UnsavedWrites::ENTRY_LIMIT, '7') + R"("})")), 2,
       false},
      {"1,000 entries", text(note_of(1000)), UnsavedWrites::MAX_ENTRIES, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    const std::filesystem::path file = folder / UnsavedWrites::FILE_NAME;
    const std::filesystem::path aside = folder / (std::string(UnsavedWrites::FILE_NAME) + ".bad");
    c.make(file);
    test::LogCapture log;
    UnsavedWrites writes(folder);
    EXPECT_EQ(writes.entries().size(), c.kept);
    EXPECT_TRUE(log.contains_text("is not read whole")) << "a warning";
    std::error_code ec;
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(aside, ec))) << "kept aside";
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(file, ec)), !c.moved);
    if (c.kept == UnsavedWrites::MAX_ENTRIES) EXPECT_EQ(writes.entries().back().serial, "S999") << "the newest kept";
    if (c.kept == 3) EXPECT_EQ(writes.find(logger_of("LGX_R2", "S1"))->sections, std::vector<std::string>{"gpsCfg"});
    // What is kept is written again as a file that reads whole.
    writes.remember(logger_of("LGX_R3", "0031442"), {"analogCfg"}).wait();
    test::LogCapture again;
    EXPECT_EQ(UnsavedWrites(folder).entries().size(), std::min(c.kept + 1, UnsavedWrites::MAX_ENTRIES));
    EXPECT_FALSE(again.contains_text("is not read whole"));
  }
}

const VersionConfig kRich = logger_of("LGX_R3", "0031442");

// The rich logger on a cable the test can pull, its tips seen; the file of a previous run in its data folder.
AppFixtureOptions rich_with(const std::string& unsaved_file) {
  AppFixtureOptions options = rich_logger();
  options.pulled_cable = true;
  options.before_built = [unsaved_file](const std::string& user_dir) {
    if (!unsaved_file.empty()) json::write_file_atomic(std::filesystem::path(user_dir) / UnsavedWrites::FILE_NAME, unsaved_file);
  };
  return options;
}

class StoppedWrite : public ConfigWiring {
 protected:
  // A start told of a stopped write as the logger is found: OK, then the configuration screen, on a tab that
  // shows the bar's buttons. The notice's text, or empty when the start told nothing.
  QString start_told(AppFixtureOptions options) {
    app = std::make_unique<AppFixture>(std::move(options));
    if (!app->start() || !app->wait_dialog(UnsavedWrites::NOTICE_TITLE)) return {};
    const QString told = dialog_text(*app);
    if (!app->click("dialogButton_OK") || !app->wait_no_popups() || !app->nav(VelquistApp::VIEW_CONFIG)) return {};
    screen = app->app()._get_main_screen(VelquistApp::VIEW_CONFIG);
    model = screen ? screen->property("model").value<ConfigViewModel*>() : nullptr;
    if (!model || !app->frames_until([&] { return model->loaded(); }, "the logger's tabs") || !open_tab("Race Timing")) {
      return {};
    }
    return told;
  }

  // The note's file once the saves asked for so far are written.
  std::string unsaved_file() const {
    EXPECT_TRUE(app->app().link().unsaved_writes().wait_saved());
    return file_text(std::filesystem::path(app->user_dir()) / UnsavedWrites::FILE_NAME);
  }
};

// The link is lost half-way through a write: the logger took the analog channel, never the digital one, nor
// the commit. The failure says so at once, and WRITE stays on when the logger is back; the next start says it
// as the logger is found, and its WRITE saves what the logger runs with; the start after that says nothing.
TEST_F(StoppedWrite, AWriteTheLinkLostPartWayIsToldAtTheNextConnectionsUntilWritten) {
  open_screen(rich_with(""));
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_tab("Race Timing"));
  VelquistApp& first = app->app();
  first.run_test_command("config edit analogCfg 0 rate 10");
  first.run_test_command("config edit gpioCfg 0 rate 5");
  app->cable()->pull_at("setGpioCfg");
  ASSERT_TRUE(click_bar("config_write_button"));
  ASSERT_TRUE(app->wait_dialog("Error Writing"));
  ASSERT_TRUE(app->click("dialogButton_OK"));
  EXPECT_EQ(app->logger()->logger().count("setAnalogCfg"), 1);
  EXPECT_EQ(app->logger()->logger().count("flashCfg"), 0);

  app->cable()->plug_in();
  ASSERT_TRUE(app->frames_until([&] { return app->app().vq_api().connected(); }, "the logger back"));
  ASSERT_TRUE(app->status_requests(2));
  EXPECT_FALSE(app->log().contains_text(std::string("popup ") + UnsavedWrites::NOTICE_TITLE)) << "said as it failed";
  EXPECT_TRUE(model->writeStale());
  const std::string left = unsaved_file();
  ASSERT_NE(left.find("0031442"), std::string::npos) << left;
  app.reset();

  // The next start, the logger still running with the analog channel it took.
  const QString told = start_told(rich_with(left));
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(told.contains("The last configuration write to Velquist/Pro R3 (serial 0031442) stopped before the "
                            "logger saved it"))
      << told.toStdString();
  EXPECT_TRUE(told.contains("WRITE again to keep those settings, or READ")) << told.toStdString();
  ASSERT_TRUE(app->frames_until([&] { return model->writeStale(); }, "WRITE on"));
  FakeLogger& fake = app->logger()->logger();
  fake.clear_received();
  ASSERT_TRUE(click_bar("config_write_button"));
  ASSERT_TRUE(app->frames_until([&] { return app->log().contains("VelquistApp: Config written"); }, "written"));
  const std::vector<std::string> sent = written_names(fake);
  EXPECT_NE(std::find(sent.begin(), sent.end(), "setAnalogCfg"), sent.end());
  EXPECT_NE(std::find(sent.begin(), sent.end(), "setGpioCfg"), sent.end());
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), "flashCfg");
  EXPECT_FALSE(app->app().link().unsaved_writes().find(kRich));
  const std::string after = unsaved_file();
  app.reset();

  open_screen(rich_with(after));
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_FALSE(app->log().contains_text(std::string("popup ") + UnsavedWrites::NOTICE_TITLE));
  EXPECT_FALSE(model->writeStale());
}

// The note of a stopped write, as a previous run left it for the rich logger.
std::string rich_note() {
  QTemporaryDir dir;
  {
    UnsavedWrites earlier(dir.path().toStdString());
    earlier.remember(kRich, {"analogCfg"});
  }
  return file_text(std::filesystem::path(dir.path().toStdString()) / UnsavedWrites::FILE_NAME);
}

// The user's READ shows what the logger holds: nothing is told of the stopped write after it. The sections the
// note marks to write again are what the logger may run with, not the user's changes: READ asks nothing about
// them, only about an edit made since.
TEST_F(StoppedWrite, TheUsersReadForgetsAStoppedWrite) {
  for (const bool edited : {false, true}) {
    SCOPED_TRACE(edited ? "an edit since" : "no edit");
    app.reset();
    ASSERT_FALSE(start_told(rich_with(rich_note())).isEmpty());
    ASSERT_TRUE(app->frames_until([&] { return model->writeStale(); }, "WRITE on"));
    if (edited) app->app().run_test_command("config edit gpioCfg 0 rate 5");
    const auto reads = app->log().count("VelquistApp: configuration read");
    ASSERT_TRUE(click_bar("config_read_button"));
    if (edited) {
      ASSERT_TRUE(app->wait_dialog("Confirm"));
      ASSERT_TRUE(app->click("dialogButton_OK"));
    }
    ASSERT_TRUE(app->frames_until([&] { return app->log().count("VelquistApp: configuration read") > reads; }, "read"));
    EXPECT_FALSE(app->app().link().unsaved_writes().find(kRich));
    EXPECT_EQ(unsaved_file().find("0031442"), std::string::npos);
    EXPECT_TRUE(app->frames_until([&] { return !model->writeStale(); }, "WRITE off"));
    EXPECT_TRUE(app->wait_no_popups());
  }
}

// A logger with a stopped write connected again and again (a USB hiccup, a restart) is told of once: one notice,
// the newest, which goes once the user's READ has shown what the logger holds.
TEST_F(StoppedWrite, TheNoticeOfAStoppedWriteIsOneThroughReconnections) {
  app = std::make_unique<AppFixture>(rich_with(rich_note()));
  ASSERT_TRUE(app->start());
  ASSERT_TRUE(app->wait_dialog(UnsavedWrites::NOTICE_TITLE));
  const auto told = [&] { return app->log().count_containing("stopped before it was saved"); };
  const auto notices = [&] {
    const std::vector<std::string> shown = app->popups();
    return std::count(shown.begin(), shown.end(), std::string(UnsavedWrites::NOTICE_TITLE));
  };
  for (int again = 1; again <= 3; ++again) {
    const auto before = told();
    // The same logger, off and on again.
    ASSERT_TRUE(app->replace_logger(FakeLogger::with_configuration(FakeLogger::fixture("config/lgxcfg_rich.logger.json"))));
    ASSERT_TRUE(app->frames_until([&] { return told() > before; }, "told again"));
  }
  app->frames(1.0);
  EXPECT_EQ(notices(), 1);

  // READ, pressed as the notice says (the notice covers the screen's bar here).
  ASSERT_TRUE(app->screens_prepared());
  app->app().run_test_command("config read");
  EXPECT_TRUE(app->frames_until([&] { return notices() == 0; }, "the notice withdrawn"));
  EXPECT_FALSE(app->app().link().unsaved_writes().find(kRich));
}

}  // namespace unsaved_writes_test

/*
 * Drives the preference store through a subclass that adds a few defaults, counts validations and
 * writes, and can hold back or fail its file access. Stores work on a fresh temporary folder: a
 * load reads prefs.json on a worker, announces what differs from the defaults and validates, while
 * setters change memory and leave the writing to a saver. Tests therefore wait for the first load
 * before they look at values, and call wait_for_saves() before they look at the file. The two
 * gates are static pointers to events living in a test body, so they have to be cleared before
 * another test opens a store.
 */
#include "settings/user_prefs.h"

#include "support/log_capture.h"
#include "support/test_paths.h"
#include "support/wait.h"
#include "util/gui_thread.h"
#include "util/json.h"
#include "util/sync.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace velquist {
namespace user_prefs_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// An upper limit, used both for the first load and for seeing the saver reach its first write.
constexpr auto kFirstLoadWait = 10s;
// Longer than kFirstLoadWait, so a worker held at a gate is still held when a test's own wait runs
// out.
constexpr double kGateWaitSeconds = 60.0;

// A store with a handful of defaults, as the application's specialisation puts them in place.
class TestPrefs : public UserPrefs {
 public:
  // Passes on the Key that the base constructor asks for; the tests get their stores from
  // UserPrefs::make, through open().
  TestPrefs(Key key, std::string data_dir, std::string user_files_dir)
      : UserPrefs(key, std::move(data_dir), std::move(user_files_dir)) {}

  // When set, the load worker waits for it before reading the file.
  static inline ThreadEvent* read_gate = nullptr;

  // These are atomic because validation and the test body may run on different threads.
  std::atomic<int> validations{0};
  std::atomic<bool> validated_on_gui{false};
  // How many change events had been counted when validation last ran; stays 0 while event_counter
  // is null.
  std::atomic<std::size_t> events_before_validation{0};
  // Borrowed from the test, which must keep the counter alive as long as the store can validate.
  std::atomic<std::size_t>* event_counter = nullptr;

 protected:
  void set_config_defaults() override {
    init_pref_section("help");
    init_pref_section("preferences");
    config().setdefault("preferences", "distance_units", "miles");
    config().setdefault("preferences", "temperature_units", "Fahrenheit");
    config().setdefault("preferences", "full_screen_mode", "0");
    init_pref_section("dashboard_preferences");
    config().setdefault("dashboard_preferences", "last_dash_screen", "5x_gauge_view");
    config().setdefault("dashboard_preferences", "camera_preferences", "{'0': '', '1': ''}");
    init_pref_section("setup");
    config().setdefault("setup", "setup_enabled", "1");
  }
  // The count is raised last, so whoever sees the new number also sees the thread flag and the
  // event snapshot that belong to it.
  void validate_prefs() override {
    validated_on_gui = on_gui_thread();
    if (event_counter) events_before_validation = event_counter->load();
    ++validations;
  }
  // Holding the read here lets a test call setters while the user's file is still unread.
  std::string read_prefs_file() const override {
    if (read_gate) read_gate->wait(kGateWaitSeconds);
    return UserPrefs::read_prefs_file();
  }
  // The write is counted before the gate, so a test can tell that the saver has arrived while it
  // is still blocked. The gate pointer is loaded once, so clearing it meanwhile cannot turn the
  // wait into a null dereference. The failure is thrown before the base class runs, which leaves
  // the file on disk untouched.
  void write_prefs_file(const std::string& text) const override {
    ++writes;
    if (ThreadEvent* gate = write_gate.load()) gate->wait(kGateWaitSeconds);
    if (fail_writes) throw std::runtime_error("disk full");
    UserPrefs::write_prefs_file(text);
  }

 public:
  // Atomic because the test flips it while the saver reads it; the thrown text "disk full" is what
  // the failure handler and the log are expected to carry.
  std::atomic<bool> fail_writes{false};
  mutable std::atomic<int> writes{0};
  // When set, each write waits for it (the saver is then busy while setters go on).
  static inline std::atomic<ThreadEvent*> write_gate{nullptr};
};

// A file that is not there reads as empty text, without an error.
std::string read_all(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Binary mode keeps the bytes as given, and the stream is closed on return, so a store opened
// afterwards sees the whole text.
void write_all(const fs::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f << text;
}

// GoogleTest builds a new fixture for each test, so no prefs.json is carried from one test to the
// next.
class UserPrefsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  // The pointer is static and would otherwise still name an event local to the finished test.
  void TearDown() override { TestPrefs::read_gate = nullptr; }

  fs::path data_dir() const { return fs::path(dir_.path().toStdString()); }
  fs::path prefs_path() const { return data_dir() / "prefs.json"; }

  // Returns without waiting for the load, so a test can bind handlers or act as an early setter
  // first.
  std::shared_ptr<TestPrefs> open() {
    return UserPrefs::make<TestPrefs>(data_dir().string(), (data_dir() / "user").string());
  }
  // Opens the store and waits until the first load has been dispatched on the GUI thread.
  std::shared_ptr<TestPrefs> open_loaded() {
    auto prefs = open();
    test::wait_until([&] { return prefs->first_load_finished(); }, kFirstLoadWait, "first load");
    return prefs;
  }
  // Call it after wait_for_saves(); a file that is still absent reads as empty text, which is not
  // valid JSON.
  Json file_json() const { return Json::parse(read_all(prefs_path())); }

  // Deletes the folder with its content when the fixture goes, after the test body has released
  // its stores.
  QTemporaryDir dir_;
};

TEST_F(UserPrefsTest, FreshStartAndOneChangeWriteTheGoldenFile) {
  // Set up before the store opens, so that warnings of the load itself are caught.
  test::LogCapture log{spdlog::level::warn};
  auto prefs = open_loaded();
  EXPECT_EQ(log.lines().size(), 0u) << "no file on a first start is no error: " << (log.lines().empty() ? "" : log.lines()[0].text);
  EXPECT_FALSE(fs::exists(prefs_path())) << "loading alone writes nothing";
  EXPECT_EQ(prefs->get_pref("preferences", "distance_units"), "miles");

  // The escapes are the UTF-8 bytes of an e with grave accent; the second one ends at the "t",
  // which is no hex digit. The value differs from the default "miles", so a save follows.
  prefs->set_pref("preferences", "distance_units", "kilom\xc3\xa8tres");
  prefs->wait_for_saves();

  std::string golden = read_all(fs::path(VELQUIST_FIXTURES_DIR) / "settings" / "prefs_golden.json");
  // Without this, a missing fixture would read as empty text and the comparison below would
  // mislead.
  ASSERT_FALSE(golden.empty());
  EXPECT_EQ(read_all(prefs_path()), golden);
  EXPECT_EQ(prefs->to_json(), golden);
}

TEST_F(UserPrefsTest, TypedGettersReadTextsAndFallBackToTheDefault) {
  auto prefs = open_loaded();
  prefs->init_pref_section("t");
  struct BoolCase {
    const char* text;
    std::optional<bool> expected;  // no value: the default comes back
  };
  // Case does not matter, but the whole text has to match: "oN" is true, while " yes" and "True "
  // fall back because of their spaces.
  const BoolCase bools[] = {
      {"1", true},     {"yes", true},    {"true", true},  {"on", true},   {"TRUE", true},  {"Yes", true},
      {"oN", true},    {"True", true},   {"0", false},    {"no", false},  {"false", false}, {"off", false},
      {"FALSE", false}, {"No", false},   {"OFF", false},  {"False", false}, {"2", {}},     {"", {}},
      {" yes", {}},    {"y", {}},        {"True ", {}},   {"enabled", {}},
  };
  // Both defaults are tried because one alone could hide a fallback: "yes" gives true twice, while
  // "2" gives true and then false, following the default.
  for (const auto& c : bools) {
    prefs->set_pref("t", "b", c.text);
    EXPECT_EQ(prefs->get_pref_bool("t", "b", true), c.expected.value_or(true)) << "'" << c.text << "'";
    EXPECT_EQ(prefs->get_pref_bool("t", "b", false), c.expected.value_or(false)) << "'" << c.text << "'";
  }
  struct IntCase {
    const char* text;
    std::optional<long long> expected;
  };
  // Spaces around a number are accepted, inside it they are not: " 7 " is 7, "- 1" falls back. The
  // largest long long still fits; twenty nines overflow and give the default. -99 is no expected
  // value, so a fallback cannot pass for a parsed number.
  const IntCase ints[] = {
      {"5", 5},   {"-3", -3}, {"+4", 4},  {" 7 ", 7}, {"0", 0},        {"9223372036854775807", 9223372036854775807LL},
      {"5.0", {}}, {"abc", {}}, {"", {}}, {"1e3", {}}, {"12a", {}}, {"99999999999999999999", {}}, {"- 1", {}},
  };
  for (const auto& c : ints) {
    prefs->set_pref("t", "i", c.text);
    EXPECT_EQ(prefs->get_pref_int("t", "i", -99), c.expected.value_or(-99)) << "'" << c.text << "'";
  }
  struct ListCase {
    const char* text;
    std::vector<std::string> expected;
  };
  // A split at commas without trimming, where n commas give n + 1 items: "x," gives "x" and an
  // empty item, and the empty text gives one empty item rather than none.
  const ListCase lists[] = {
      {"Speed,RPM", {"Speed", "RPM"}}, {"", {""}}, {"a,,b", {"a", "", "b"}}, {" a, b", {" a", " b"}}, {"x,", {"x", ""}},
  };
  for (const auto& c : lists) {
    prefs->set_pref("t", "l", c.text);
    EXPECT_EQ(prefs->get_pref_list("t", "l"), c.expected) << "'" << c.text << "'";
  }

  // Missing option: the default; missing section: the error reaches the caller.
  EXPECT_EQ(prefs->get_pref("t", "missing"), std::nullopt);
  EXPECT_EQ(prefs->get_pref("t", "missing", "d"), "d");
  EXPECT_TRUE(prefs->get_pref_bool("t", "missing", true));
  EXPECT_EQ(prefs->get_pref_int("t", "missing", 7), 7);
  EXPECT_EQ(prefs->get_pref_list("t", "missing", {"Speed"}), std::vector<std::string>{"Speed"});
  EXPECT_THROW(prefs->get_pref("nosuch", "x", "d"), NoSectionError);
  EXPECT_THROW(prefs->get_pref_bool("nosuch", "x", true), NoSectionError);
  EXPECT_THROW(prefs->set_pref("nosuch", "x", "v"), NoSectionError);

  // Values are stored as texts.
  prefs->set_pref("t", "v", true);
  // The capitalised form is among the texts that get_pref_bool reads as true.
  EXPECT_EQ(prefs->get_pref("t", "v"), "True");
  prefs->set_pref("t", "v", 42);
  EXPECT_EQ(prefs->get_pref("t", "v"), "42");
  prefs->set_pref("t", "v", 2.5);
  EXPECT_EQ(prefs->get_pref("t", "v"), "2.5");
  prefs->set_pref("t", "v", 3.0);
  // The fraction is kept, so get_pref_int would not read this text as a number, just as "5.0"
  // above falls back.
  EXPECT_EQ(prefs->get_pref("t", "v"), "3.0");
  prefs->set_pref_list("t", "v", {"a", "b"});
  EXPECT_EQ(prefs->get_pref("t", "v"), "a,b");
}

// The setter gets a thread of its own so that its id can be told from that of the test thread.
TEST_F(UserPrefsTest, SetPrefSavesAndAnnouncesOnlyRealChangesOnTheSettersThread) {
  auto prefs = open_loaded();
  std::mutex m;
  std::vector<std::pair<PrefChange, std::thread::id>> seen;
  prefs->bind_on_pref_change([&](const std::string& s, const std::string& o, const std::string& v) {
    std::lock_guard lock(m);
    seen.push_back({PrefChange{s, o, v}, std::this_thread::get_id()});
  });
  // A failing handler does not stop the next one.
  prefs->bind_on_pref_change([](const std::string&, const std::string&, const std::string&) {
    throw std::runtime_error("handler failed");
  });
  // A plain int is enough: it is raised on the setter's thread and read after the join.
  int after_failing = 0;
  prefs->bind_on_pref_change([&](const std::string&, const std::string&, const std::string&) { ++after_failing; });

  // Created after the load, so the lines counted come from the two calls below.
  test::LogCapture log;
  std::thread::id setter_id;
  std::thread setter([&] {
    setter_id = std::this_thread::get_id();
    // The number is stored as the text "1", which differs from the default "0"; the next call then
    // finds the same text and neither saves nor announces.
    prefs->set_pref("preferences", "full_screen_mode", 1);
    prefs->set_pref("preferences", "full_screen_mode", "1");  // same text: nothing
  });
  // The join also makes setter_id and the recorded events readable here without a lock.
  setter.join();
  prefs->wait_for_saves();

  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].first, (PrefChange{"preferences", "full_screen_mode", "1"}));
  EXPECT_EQ(seen[0].second, setter_id);
  EXPECT_EQ(after_failing, 1);
  EXPECT_EQ(log.count_containing("UserPrefs: Saving preferences"), 1u);
  EXPECT_EQ(file_json()["general_prefs"]["preferences"]["full_screen_mode"], "1");
}

TEST_F(UserPrefsTest, FirstLoadAnnouncesStoredDifferencesOnTheGuiThreadBeforeValidating) {
  // Four options are stored and three are announced: temperature_units equals its default.
  // "analysis_map" is not among the defaults, so the load has to create it.
  write_all(prefs_path(), R"({
    "general_prefs": {
      "help": {"lap_setup": "False"},
      "preferences": {"temperature_units": "Fahrenheit", "distance_units": "km"},
      "analysis_map": {"track_selections": "1,2"}
    }
  })");
  std::atomic<std::size_t> count{0};
  std::vector<PrefChange> events;
  // Starts true and is only ever cleared, so a single call on another thread is remembered.
  std::atomic<bool> all_on_gui{true};
  auto prefs = open();
  // Has to be in place before the load validates, or the snapshot stays 0 and the comparison with
  // three events fails.
  prefs->event_counter = &count;
  // Bound right after construction, before the first frame, as the application does.
  prefs->bind_on_pref_change([&](const std::string& s, const std::string& o, const std::string& v) {
    if (!on_gui_thread()) all_on_gui = false;
    events.push_back({s, o, v});
    ++count;
  });
  ASSERT_TRUE(test::wait_until([&] { return prefs->first_load_finished(); }, kFirstLoadWait, "first load"));

  // Values equal to their default raise nothing; the document's order is kept.
  const std::vector<PrefChange> expected{
      {"help", "lap_setup", "False"},
      {"preferences", "distance_units", "km"},
      {"analysis_map", "track_selections", "1,2"},
  };
  EXPECT_EQ(events, expected);
  EXPECT_TRUE(all_on_gui);
  EXPECT_EQ(prefs->validations, 1);
  EXPECT_TRUE(prefs->validated_on_gui);
  // All three events were counted before validation began, so validation sees the stored values in
  // place.
  EXPECT_EQ(prefs->events_before_validation, expected.size());
  // Sections the defaults do not create are created by the load.
  EXPECT_EQ(prefs->get_pref_list("analysis_map", "track_selections"), (std::vector<std::string>{"1", "2"}));
  EXPECT_FALSE(prefs->get_pref_bool("help", "lap_setup", true));
}

TEST_F(UserPrefsTest, MalformedFileIsKeptAsideAndDefaultsServe) {
  // The closing braces are missing although "km" itself is readable; the check for "miles" below
  // shows that nothing of a half-read document is applied.
  const std::string broken = R"({"general_prefs": {"preferences": {"distance_units": "km")";
  write_all(prefs_path(), broken);
  test::LogCapture log;
  auto prefs = open_loaded();
  EXPECT_TRUE(log.contains_text("Error loading preferences, using defaults."));
  EXPECT_EQ(read_all(data_dir() / "prefs.json.bad"), broken);
  EXPECT_EQ(prefs->get_pref("preferences", "distance_units"), "miles");

  prefs->set_pref("preferences", "temperature_units", "Celsius");
  prefs->wait_for_saves();
  EXPECT_EQ(file_json()["general_prefs"]["preferences"]["temperature_units"], "Celsius");
  EXPECT_EQ(read_all(data_dir() / "prefs.json.bad"), broken) << "the kept file is never overwritten";

  // A second bad file at a later start is kept beside the first.
  prefs.reset();
  // The first store is released before the file is replaced, so the new text is met by a fresh
  // first load.
  write_all(prefs_path(), "[1, 2");
  // The returned store is dropped at once; by then its load has finished and moved the file aside.
  open_loaded();
  EXPECT_EQ(read_all(data_dir() / "prefs.json.bad"), broken);
  EXPECT_EQ(read_all(data_dir() / "prefs.json.bad.1"), "[1, 2");
}

// What is no small regular file in the preferences' place never holds up the load (nor every save behind it): it
// is set aside unread, and the defaults serve until the first save writes a file again.
TEST_F(UserPrefsTest, AFileThatIsNoSmallRegularFileIsSetAsideUnread) {
  struct Case {
    const char* what;
    // Puts the odd entry at the given path, before the store is opened.
    std::function<void(const fs::path&)> make;
  };
  // Opening a FIFO that has no writer blocks, /dev/zero has no end, and the last file is one byte
  // over the limit; reading on regardless would hang or take in too much.
  const Case cases[] = {
      {"a FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"a link to /dev/zero", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
      {"larger than the bound", [](const fs::path& p) { write_all(p, std::string(json::SMALL_FILE_LIMIT + 1, ' ')); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous round saved a regular file here, which would make mkfifo or the link fail. The
    // set-aside file goes too, so that this round's entry lands on the plain .bad name and not on
    // a numbered one.
    fs::remove(prefs_path());
    fs::remove(data_dir() / "prefs.json.bad");
    c.make(prefs_path());
    test::LogCapture log;
    auto prefs = open_loaded();
    EXPECT_TRUE(log.contains_text("Error loading preferences, using defaults."));
    // Looks at the entry itself rather than at what a link leads to.
    EXPECT_TRUE(fs::exists(fs::symlink_status(data_dir() / "prefs.json.bad")));
    EXPECT_EQ(prefs->get_pref("preferences", "distance_units"), "miles");
    prefs->set_pref("preferences", "temperature_units", "Celsius");
    prefs->wait_for_saves();
    // Again without following links: the save must have put a real file here, not written through
    // to a device.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(prefs_path())));
    EXPECT_EQ(file_json()["general_prefs"]["preferences"]["temperature_units"], "Celsius");
  }
}

TEST_F(UserPrefsTest, UnreadablePartIsSkippedTheRestAppliedAndTheFileKeptAside) {
  // "Oil" has no "channel", so that one collection cannot be read. "RPM" and the general
  // preferences are applied all the same, and the copy set aside still holds the Oil entry.
  const std::string text = R"({
    "alerts": {
      "RPM": {"channel": "RPM", "alert_rules": []},
      "Oil": {"alert_rules": []}
    },
    "general_prefs": {"preferences": {"distance_units": "km"}}
  })";
  write_all(prefs_path(), text);
  auto prefs = open_loaded();
  EXPECT_EQ(prefs->alert_channels(), std::vector<std::string>{"RPM"});
  EXPECT_EQ(prefs->get_pref("preferences", "distance_units"), "km");
  EXPECT_EQ(read_all(data_dir() / "prefs.json.bad"), text);
}

TEST_F(UserPrefsTest, InterruptedOrFailedSavesLoseNothing) {
  write_all(prefs_path(), R"({"general_prefs": {"preferences": {"distance_units": "km"}}})");
  // What interrupted saves leave behind: temporary files of earlier processes.
  write_all(data_dir() / "prefs.json.tmp.4242.1", R"({"general_prefs": {"prefer)");
  // Neither leftover may be taken for the preferences: both are cut-off JSON, and the value
  // checked below comes from prefs.json.
  write_all(data_dir() / "prefs.json.tmp1", "{");
  auto prefs = open_loaded();
  EXPECT_EQ(prefs->get_pref("preferences", "distance_units"), "km");

  // A write that fails leaves the previous file as it was and memory changed. The failure is logged and
  // told once, not at every save that fails after it.
  std::mutex told_mutex;
  // An entry without a value means that saving works again. The mutex allows for the handler
  // running on another thread than the test.
  std::vector<std::optional<std::string>> told;
  prefs->bind_on_save_failure([&](const std::optional<std::string>& reason) {
    std::lock_guard lock(told_mutex);
    told.push_back(reason);
  });
  // Hands out a copy, so that the comparison runs without the lock.
  const auto told_so_far = [&] {
    std::lock_guard lock(told_mutex);
    return told;
  };
  prefs->fail_writes = true;
  const std::string before = read_all(prefs_path());
  test::LogCapture log;
  // Counts error lines by how they start, so text after the reason does not matter.
  const auto errors_logged = [&log] {
    std::size_t n = 0;
    for (const auto& text : log.texts(spdlog::level::err))
      n += text.starts_with("UserPrefs: Failed to save preferences: disk full");
    return n;
  };
  const int writes_before = prefs->writes;
  // Each value differs from the one before it, starting from "Fahrenheit", so each call is a real
  // change. Waiting inside the loop keeps the saver from merging them: three changes, three
  // writes.
  for (const char* units : {"Celsius", "Kelvin", "Celsius"}) {
    prefs->set_pref("preferences", "temperature_units", units);
    prefs->wait_for_saves();
  }
  EXPECT_EQ(prefs->writes - writes_before, 3) << "one write a change";
  EXPECT_EQ(errors_logged(), 1u);
  EXPECT_EQ(told_so_far(), (std::vector<std::optional<std::string>>{"disk full"}));
  EXPECT_EQ(read_all(prefs_path()), before);
  EXPECT_EQ(prefs->get_pref("preferences", "temperature_units"), "Celsius");

  // The next save writes the whole state, the failed change included, and says so; a failure after it is
  // told again.
  prefs->fail_writes = false;
  prefs->set_pref("preferences", "full_screen_mode", "1");
  prefs->wait_for_saves();
  Json doc = file_json();
  EXPECT_EQ(doc["general_prefs"]["preferences"]["distance_units"], "km");
  EXPECT_EQ(doc["general_prefs"]["preferences"]["temperature_units"], "Celsius");
  EXPECT_EQ(doc["general_prefs"]["preferences"]["full_screen_mode"], "1");
  EXPECT_TRUE(log.contains_text("UserPrefs: preferences saved again"));
  prefs->fail_writes = true;
  prefs->set_pref("preferences", "full_screen_mode", "0");
  prefs->wait_for_saves();
  // The successful save in between resets the "told once" state, which is why the second failure
  // is told and logged again.
  EXPECT_EQ(told_so_far(), (std::vector<std::optional<std::string>>{"disk full", std::nullopt, "disk full"}));
  EXPECT_EQ(errors_logged(), 2u);
}

TEST_F(UserPrefsTest, ChangesWhileTheSaverWritesAreWrittenOnceAfterIt) {
  auto prefs = open_loaded();
  prefs->init_pref_section("counters");
  // Declared after the store and before its guard, so at scope end the guard opens the gate first,
  // then the event goes, then the store.
  ThreadEvent gate;
  TestPrefs::write_gate = &gate;
  // Also covers an early return from the ASSERT below: the saver is let go and the static pointer
  // cleared before the event is destroyed.
  struct Ungate {
    ThreadEvent& gate;
    ~Ungate() {
      gate.set();
      TestPrefs::write_gate = nullptr;
    }
  } ungate{gate};
  prefs->set_pref("preferences", "distance_units", "km");
  // Without this wait, some of the fifty changes could still get into the first write and the
  // count would prove nothing.
  ASSERT_TRUE(test::wait_until([&] { return prefs->writes == 1; }, kFirstLoadWait, "the saver busy writing"));
  for (int i = 1; i <= 50; ++i) prefs->set_pref("counters", "n", i);
  gate.set();
  prefs->wait_for_saves();
  // Write 1 was already under way with "km"; the changes 1 to 50 wait behind it and share write 2,
  // which holds the newest value, "50".
  EXPECT_EQ(prefs->writes, 2) << "the fifty changes made while the first write ran, in one write";
  EXPECT_EQ(file_json()["general_prefs"]["counters"]["n"], "50");
  EXPECT_EQ(file_json()["general_prefs"]["preferences"]["distance_units"], "km");
}

TEST_F(UserPrefsTest, ASetterBeforeTheFirstLoadNeverWritesDefaultsOverTheUsersFile) {
  write_all(prefs_path(), R"({"general_prefs": {"preferences": {"distance_units": "km"}}})");
  ThreadEvent gate;
  TestPrefs::read_gate = &gate;
  // Not open_loaded(), which would wait for the very load that the gate holds back.
  auto prefs = open();
  prefs->set_pref("preferences", "temperature_units", "Celsius");
  // Returns although the load is still held, and the file must still show the user's "km" rather
  // than the default "miles".
  prefs->wait_for_saves();
  EXPECT_EQ(file_json()["general_prefs"]["preferences"]["distance_units"], "km");

  gate.set();
  ASSERT_TRUE(test::wait_until([&] { return prefs->first_load_finished(); }, kFirstLoadWait, "first load"));
  // The load has now merged both sides: "km" comes from the file, "Celsius" from the early setter,
  // and a save of the result is due.
  prefs->wait_for_saves();
  Json doc = file_json();
  EXPECT_EQ(doc["general_prefs"]["preferences"]["distance_units"], "km");
  EXPECT_EQ(doc["general_prefs"]["preferences"]["temperature_units"], "Celsius");
}

TEST_F(UserPrefsTest, QuickSettersFromSeveralThreadsLeaveTheNewestStateInTheFile) {
  auto prefs = open_loaded();
  prefs->init_pref_section("counters");
  constexpr int kRounds = 60;
  // Each thread counts up an option of its own, so its newest value is 60 however the threads
  // interleave. A lower number in the file would mean that an older state was written over a newer
  // one.
  auto run = [&](const char* option) {
    for (int i = 1; i <= kRounds; ++i) prefs->set_pref("counters", option, i);
  };
  std::thread a(run, "a"), b(run, "b");
  run("gui");
  a.join();
  b.join();
  prefs->wait_for_saves();
  Json general = file_json()["general_prefs"]["counters"];
  EXPECT_EQ(general["a"], std::to_string(kRounds));
  EXPECT_EQ(general["b"], std::to_string(kRounds));
  EXPECT_EQ(general["gui"], std::to_string(kRounds));
}

Json rule_collection(const std::string& channel) {
  return Json::parse(R"({"channel": ")" + channel + R"(", "alert_rules": [{
    "enabled": true, "range_type": ">=", "low_threshold": 7000, "high_threshold": null,
    "activate_sec": 0, "deactivate_sec": 1.5,
    "alert_actions": [{"popup_alertaction": {"message": "Shift \u00fc", "shape": "triangle",
                                             "color": [1.0, 0.5, 0.0, 1.0]}},
                      {"color_alertaction": {"color": [0.0, 0.0, 1.0, 1.0]}}]}]})");
}

TEST_F(UserPrefsTest, DictionarySectionsAndAlertsRoundTripAndUnknownKeysDisappear) {
  // "foo" is no section the store knows, so it is dropped at the next save; "old" shows that a
  // stored dictionary is loaded.
  write_all(prefs_path(), R"({"foo": 1, "dashboard": {"old": {"x": 1}}})");
  auto prefs = open_loaded();
  EXPECT_EQ(*prefs->get_pref_dict("dashboard", "old"), Json::parse(R"({"x": 1})"));

  prefs->set_pref_dict("dashboard", "5x_gauge_view", Json::parse(R"({"gauges": [{"channel": "RPM"}], "ratio": 2})"));
  auto page = prefs->get_pref_dict("analysis", "page1");  // created empty, live
  (*page)["channels"] = {"Speed"};
  // Neither the edit of the live page nor this insert goes through a setter; they reach the file
  // with the saves that the calls below ask for.
  prefs->get_pref_section("dashboard_bar")->insert({"gauges", std::make_shared<Json>(Json::parse(R"({"gauges": []})"))});
  prefs->set_pref_dict("alerts", "RPM", rule_collection("RPM"));
  prefs->remove_pref("dashboard", "old");
  prefs->remove_pref("dashboard", "absent");  // no error, still saves
  prefs->wait_for_saves();

  Json doc = file_json();
  EXPECT_FALSE(doc.contains("foo"));
  EXPECT_EQ(doc["analysis"]["page1"]["channels"][0], "Speed");
  EXPECT_EQ(doc["dashboard"].size(), 1u);
  EXPECT_EQ(doc["dashboard"]["5x_gauge_view"]["ratio"], 2);
  EXPECT_EQ(doc["dashboard_bar"]["gauges"]["gauges"], Json::array());
  // Sorted on both sides, because the order of keys is not part of what is checked.
  EXPECT_EQ(json::sorted(doc["alerts"]["RPM"]), json::sorted(rule_collection("RPM")));

  // A second store over the same folder reads back the same document.
  Json exported = prefs->export_prefs();
  // Taken before the store is released, to compare with what the second one reads from disk.
  prefs.reset();
  auto again = open_loaded();
  EXPECT_EQ(json::sorted(again->export_prefs()), json::sorted(exported));
  auto rpm = again->find_alert_collection("RPM");
  ASSERT_TRUE(rpm);
  ASSERT_EQ(rpm->alert_rules.size(), 1u);
  // The popup comes first in the rule, so the order of the actions and their concrete type must
  // survive the file as well.
  auto popup = std::dynamic_pointer_cast<PopupAlertAction>(rpm->alert_rules[0]->alert_actions[0]);
  ASSERT_TRUE(popup);
  EXPECT_EQ(popup->message, "Shift \xc3\xbc");
}

TEST_F(UserPrefsTest, ImportAppliesOnTheCallingThreadAndHeldValuesStayValid) {
  auto prefs = open_loaded();
  // The dictionary does not exist yet, so it is created empty and filled through the live pointer.
  auto held = prefs->get_pref_dict("dashboard", "page");
  (*held)["v"] = 1;
  std::vector<PrefChange> events;
  prefs->bind_on_pref_change(
      [&](const std::string& s, const std::string& o, const std::string& v) { events.push_back({s, o, v}); });

  // A baseline, since the first load has already validated once.
  int before = prefs->validations;
  prefs->import_prefs(Json::parse(R"({"dashboard": {"page": {"v": 2}},
                                      "general_prefs": {"preferences": {"distance_units": "km", "full_screen_mode": 1}}})"));
  // No waiting is needed: the events are there when import_prefs returns. The JSON number 1 is
  // announced as the text "1".
  EXPECT_EQ(events, (std::vector<PrefChange>{{"preferences", "distance_units", "km"},
                                             {"preferences", "full_screen_mode", "1"}}));
  EXPECT_EQ(prefs->validations, before + 1);
  EXPECT_EQ((*held)["v"], 1) << "a value held from before the import is still valid, not replaced in place";
  EXPECT_EQ((*prefs->get_pref_dict("dashboard", "page"))["v"], 2);

  // Null raises no error and still counts as an import, so validation runs a second time.
  prefs->import_prefs(nullptr);  // a configuration file without preferences: validate and save only
  EXPECT_EQ(prefs->validations, before + 2);
  prefs->wait_for_saves();
  EXPECT_EQ(file_json()["general_prefs"]["preferences"]["full_screen_mode"], "1");
}

}  // namespace user_prefs_test
}  // namespace velquist

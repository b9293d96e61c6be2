// Cloud events for an upload: event times in two far-apart time zones, the date and time texts, the
// competitor number; then against the fake cloud server the paged events list, event creation, the event
// screen with its competitors, joining a device, and the chooser's upload ending in success.
#include "views/analysis/addstreamview.h"
#include "views/analysis/exportsessionview.h"
#include "views/vantri/event_times.h"
#include "views/vantri/vantri_events.h"

#include "racecalc/track/track_map.h"
#include "support/channel_meta_builder.h"
#include "support/fake_cloud_server.h"
#include "support/http_server.h"
#include "support/log_capture.h"
#include "support/temp_settings.h"
#include "support/test_paths.h"
#include "support/wait.h"
#include "tracks/track_manager.h"
#include "util/frame_clock.h"
#include "vantri/vantri_uploader.h"
#include "vantri_api/registration.h"
#include "vantri_api/vantri_api.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace velquist;
using namespace velquist::test;
using namespace std::chrono_literals;
namespace et = velquist::event_times;

namespace vantri_events_test {

// Sets the process's time zone for one scope.
struct ZoneScope {
  explicit ZoneScope(const char* zone) {
    // The old value is copied into a string before setenv runs, because the pointer getenv returns
    // may no longer be valid once the variable changes.
    if (const char* old = std::getenv("TZ")) saved = old;
    setenv("TZ", zone, 1);
    // The C library works with the zone it read earlier, so tzset is needed for the new TZ to take
    // effect.
    tzset();
  }
  // Puts back what the constructor found, so a test that switched zones does not change the local
  // clock for the tests that run after it in the same process.
  ~ZoneScope() {
    if (saved) setenv("TZ", saved->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  // Empty when TZ was not set at all. That differs from a TZ set to an empty text, so the
  // destructor unsets the variable in that case instead of writing one back.
  std::optional<std::string> saved;
};

TEST(EventTimes, WireTimesReadAndWriteTheSameWallClockInFarApartZones) {
  // UTC+14 and UTC-11: a device anywhere shows and sends what the organiser typed.
  for (const char* zone : {"Pacific/Kiritimati", "Pacific/Pago_Pago"}) {
    SCOPED_TRACE(zone);
    ZoneScope tz(zone);
    struct Case {
      // No value stands for an event without a time, which must give an empty date text just as an
      // unreadable text does.
      std::optional<std::string> wire;
      QString date;
    };
    // The times near midnight expose a conversion to local time: 23:30 on 17 May would become
    // 13:30 on 18 May in UTC+14, and 00:00 on 1 January 2025 would become 13:00 on 31 December in
    // UTC-11. The unreadable rows are a space in place of the T, a day that does not exist, an
    // offset other than Z, and an empty text.
    for (const Case& c : std::vector<Case>{{"2024-05-17T23:30:00Z", "05/17/24"},
                                           {"2025-01-01T00:00:00Z", "01/01/25"},
                                           {"1999-12-31T12:00:00Z", "12/31/99"},
                                           {std::nullopt, ""},
                                           {"2024-05-17 23:30:00", ""},
                                           {"2024-02-30T10:00:00Z", ""},
                                           {"2024-05-17T23:30:00+02:00", ""},
                                           {"", ""}}) {
      EXPECT_EQ(et::event_date_text(c.wire), c.date) << c.wire.value_or("(none)");
    }
    EXPECT_EQ(et::form_to_wire("05/17/24", "11:30 PM"), "2024-05-17T23:30:00Z");
    EXPECT_EQ(et::form_to_wire("03/10/24", "02:30 AM"), "2024-03-10T02:30:00Z") << "a wall-clock time a zone skips";
    // On the twelve-hour clock 12 AM is hour 0 and 12 PM is hour 12, so neither may go through the
    // plain rule of adding twelve for PM.
    EXPECT_EQ(et::form_to_wire("12/01/24", "12:00 AM"), "2024-12-01T00:00:00Z");
    EXPECT_EQ(et::form_to_wire("12/01/24", "12:05 PM"), "2024-12-01T12:05:00Z");

    // The form's defaults come from the local clock: today's date and tomorrow's, the same time.
    EventEditorContent form;
    // The moment is passed in, so the expected defaults do not depend on when the test runs. The
    // last evening of a year makes the one-day step change day, month and year together.
    form.reset(QDateTime(QDate(2024, 12, 31), QTime(23, 30)));
    EXPECT_EQ(form.start_date(), "12/31/24");
    EXPECT_EQ(form.end_date(), "01/01/25");
    EXPECT_EQ(form.start_time(), "11:30 PM");
    EXPECT_EQ(form.start_datetime(), "2024-12-31T23:30:00Z");
    EXPECT_EQ(form.end_datetime(), "2025-01-01T23:30:00Z");
  }
}

TEST(EventTimes, TwoDigitYearsFollowTheCRuleAndBadTextsDoNotRead) {
  struct Case {
    QString text;
    std::optional<QDate> date;
  };
  // Two-digit years 00 to 68 belong to the 2000s and 69 to 99 to the 1900s, hence 2068 next to
  // 1969. The fields must have exactly two digits each, so 5/17/25 and a four-digit year are both
  // refused, and the day must exist: 29 February reads in 2024 but not in 2023.
  for (const Case& c : std::vector<Case>{{"05/17/25", QDate(2025, 5, 17)},
                                         {"01/01/00", QDate(2000, 1, 1)},
                                         {"12/31/68", QDate(2068, 12, 31)},
                                         {"01/01/69", QDate(1969, 1, 1)},
                                         {"02/29/24", QDate(2024, 2, 29)},
                                         {"02/29/23", std::nullopt},
                                         {"13/01/24", std::nullopt},
                                         {"5/17/25", std::nullopt},
                                         {"05/17/2025", std::nullopt},
                                         {"", std::nullopt}}) {
    EXPECT_EQ(et::parse_date_text(c.text), c.date) << c.text.toStdString();
  }
  // Opening the picker on a field reads the field's day, month and year.
  EventEditorContent form;
  EXPECT_EQ(form.date_parts("05/17/25"), (QVariantMap{{"day", 17}, {"month", 5}, {"year", 2025}}));
  // Unreadable text gives an empty map, not a map of zeros, so a caller can tell it from a real
  // date.
  EXPECT_TRUE(form.date_parts("garbage").isEmpty());
  EXPECT_EQ(form.date_text(2025, 5, 17), "05/17/25");
  // The parts use the 24-hour clock: 03:45 PM is 3 + 12 = 15, and 12:10 AM is hour 0. An hour of
  // 13 together with PM is refused instead of being read as 1 PM.
  EXPECT_EQ(form.time_parts("03:45 PM"), (QVariantMap{{"hour", 15}, {"minute", 45}}));
  EXPECT_EQ(form.time_parts("12:10 AM"), (QVariantMap{{"hour", 0}, {"minute", 10}}));
  EXPECT_TRUE(form.time_parts("13:10 PM").isEmpty());
  // The way back from the picker must undo time_parts, including the two twelves: hour 0 is
  // written as 12 AM and hour 12 as 12 PM.
  EXPECT_EQ(form.time_text(15, 45), "03:45 PM");
  EXPECT_EQ(form.time_text(0, 0), "12:00 AM");
  EXPECT_EQ(form.time_text(12, 0), "12:00 PM");
}

TEST(EventTimes, AnEndNotLaterThanTheStartIsRefusedWithAToast) {
  QStringList toasts;
  // The second argument is how long the toast stays up; it plays no part here, so just the texts
  // are collected.
  EventToaster toast = [&](const QString& t, double) { toasts << t; };
  EXPECT_TRUE(validate_date_time("2024-05-17T09:00:00Z", "2024-05-17T09:01:00Z", toast));
  EXPECT_FALSE(validate_date_time("2024-05-17T09:00:00Z", "2024-05-17T09:00:00Z", toast));
  // The end has the later time of day but the earlier date, so a comparison of the times alone
  // would let it through.
  EXPECT_FALSE(validate_date_time("2024-05-18T09:00:00Z", "2024-05-17T10:00:00Z", toast));
  EXPECT_FALSE(validate_date_time(std::nullopt, "2024-05-17T10:00:00Z", toast));
  // Three refusals give three toasts, the missing start among them, and the accepted pair at the
  // top adds none.
  EXPECT_EQ(toasts, QStringList(3, "The end time must be greater than the start time"));
}

TEST(EventTimes, CompetitorNumberIsLettersAndDigitsOrEmpty) {
  for (const char* ok : {"12A", "", "7", "abcXYZ09"}) EXPECT_TRUE(competitor_number_valid(ok)) << ok;
  // The last two texts are a letter and digits in Unicode terms, so a check built on Unicode
  // character classes would accept them; just ASCII letters and digits may pass. A single space or
  // sign anywhere, even in front, is enough to refuse.
  for (const char* bad : {"12 A", "12-A", " 12", "12_", "Ä1", "١٢"}) EXPECT_FALSE(competitor_number_valid(QString::fromUtf8(bad))) << bad;
}

TEST(ExportNames, SuggestedAndChosenNamesAreSafeLogFiles) {
  struct Case {
    std::string in, suggested;
  };
  // Outer spaces go, one trailing .log is kept and not doubled, and each other character outside
  // ASCII letters, digits, underscore and dash becomes one underscore. In "Run 1: Wet" the colon
  // and the space after it give two underscores in a row. The leading letter of "Öschersleben"
  // takes two bytes in UTF-8 but gives one underscore, so characters are counted, not bytes.
  for (const Case& c : std::vector<Case>{{"Run 1: Wet", "Run_1__Wet.log"},
                                         {"  Spa  ", "Spa.log"},
                                         {"qualifying.log", "qualifying.log"},
                                         {"a/b\\c", "a_b_c.log"},
                                         {"Öschersleben", "_schersleben.log"},
                                         {"17.12.2026 - 1", "17_12_2026_-_1.log"},
                                         {"lap.txt", "lap_txt.log"},
                                         {"Heat 2.5", "Heat_2_5.log"}}) {
    EXPECT_EQ(suggested_export_name(c.in), c.suggested) << c.in;
    // Taken as offered, the name is the file written.
    EXPECT_EQ(export_target_path("/home/u/" + c.suggested), "/home/u/" + c.suggested) << c.in;
  }
  // Just the last part of the path is rewritten, and the slashes of the folder stay. The dot of a
  // foreign extension counts as an ordinary character, so lap.txt turns into lap_txt.log and keeps
  // its old ending readable.
  EXPECT_EQ(export_target_path("/home/u/lap.txt"), "/home/u/lap_txt.log");
  EXPECT_EQ(export_target_path("/home/u/my run.log"), "/home/u/my_run.log");
  EXPECT_EQ(export_target_path("/home/u/x"), "/home/u/x.log");
}

TEST(UploadProgressStates, EachReportEntersItsState) {
  const QColor white = UploadProgress::WHITE, green = UploadProgress::SUCCESS_COLOR, red = UploadProgress::FAILURE_COLOR;
  struct Step {
    QString status;
    // No value is a report without a percentage, which is not the same as zero: for an export it
    // shows the waiting icon, for an upload it shows 0%. For a cancel it separates the request,
    // without a number, from the finished cancel, which reports 100.
    std::optional<int> pct;
    QString title;
    QStringList buttons;
    QString icon;
    QColor color;
    QString label;
    QString text;  // empty: made of icon and label
  };
  // One dialog through a whole upload, then the cancel and failure endings from fresh dialogs.
  const std::vector<std::vector<Step>> runs = {
      {{"export", std::nullopt, "Preparing the file for upload...", {"CANCEL"}, "dots-horizontal", white, "", ""},
       {"export", 40, "Preparing the file for upload...", {"CANCEL"}, "", white, "", "40%"},
       {"upload", std::nullopt, "Uploading to Vantri...", {"CANCEL"}, "", white, "", "0%"},
       {"upload", 80, "Uploading to Vantri...", {"CANCEL"}, "", white, "", "80%"},
       {"register", std::nullopt, "Finishing...", {}, "dots-horizontal", white, "", ""},
       {"success", std::nullopt, "", {"CLOSE"}, "cloud-check-outline", green, "Vantri upload complete!", ""}},
      {{"export", std::nullopt, "Preparing the file for upload...", {"CANCEL"}, "dots-horizontal", white, "", ""},
       {"cancel", std::nullopt, "Canceling file upload...", {}, "dots-horizontal", white, "", ""},
       {"cancel", 100, "", {"CLOSE"}, "cancel", red, "Upload to Vantri canceled!", ""}},
      {{"export", std::nullopt, "Preparing the file for upload...", {"CANCEL"}, "dots-horizontal", white, "", ""},
       {"failure", std::nullopt, "", {"CLOSE"}, "cloud-off-outline", red, "Failed to upload to Vantri", ""}},
  };
  for (const auto& run : runs) {
    // The steps of one run share one object, so anything left over from the step before, such as
    // an old icon, label or percentage, makes the next step fail.
    UploadProgress p;
    for (const Step& s : run) {
      SCOPED_TRACE((s.status + " " + (s.pct ? QString::number(*s.pct) : "none")).toStdString());
      p.apply(s.status, s.pct);
      EXPECT_EQ(p.title(), s.title);
      EXPECT_EQ(p.buttons(), s.buttons);
      EXPECT_EQ(p.icon(), s.icon);
      // Steps that show a percentage have no icon, and the color in their row is just a filler, so
      // it is not compared.
      if (!s.icon.isEmpty()) {
        EXPECT_EQ(p.icon_color(), s.color);
      }
      EXPECT_EQ(p.icon_label(), s.label);
      EXPECT_EQ(p.text(), s.text);
      // A bare percentage is drawn at size 25, and an icon with its label at 16.
      EXPECT_EQ(p.font_size(), s.icon.isEmpty() ? 25 : 16);
    }
  }
}

// ---- against the fake cloud server ----

Json event_json(long long id, const std::string& base, const std::string& owner, const std::string& title,
                Json extra = Json::object()) {
  Json e{{"id", id},
         {"URI", base + "/api/v1/events/" + std::to_string(id)},
         {"devices_uri", base + "/api/v1/events/" + std::to_string(id) + "/devices"},
         {"title", title},
         {"start_time", "2024-05-17T09:30:00Z"},
         {"user_uri", owner},
         {"user_avatar_url", base + "/avatars/" + std::to_string(id) + ".png"}};
  // The extras are merged last, so they can replace a default such as start_time as well as add a
  // field such as venue_id.
  e.update(extra);
  return e;
}

Json device_json(long long id, const std::string& base, const std::string& name) {
  return Json{{"id", id}, {"URI", base + "/api/v1/devices/" + std::to_string(id)}, {"name", name}, {"serial", "S" + std::to_string(id)}};
}

// Two ids matter here: id names the entry in the event and ends its address, while device_id names
// the registered device behind it. Whether an entry counts as the user's own follows from
// device_id.
Json eventdevice_json(long long id, long long event_id, long long device_id, const std::string& base, const std::string& name) {
  return Json{{"id", id},
              {"URI", base + "/api/v1/events/" + std::to_string(event_id) + "/devices/" + std::to_string(id)},
              {"name", name},
              {"device_id", device_id},
              {"event_id", event_id},
              {"avatar_url", base + "/avatars/d" + std::to_string(id) + ".png"}};
}

// A logged-in user 42 on a fake server, a second user 77, and one known track. The member order
// matters: the server is declared before the connection and so outlives it, and the log capture,
// declared first, is there before the login and goes last.
struct CloudFixture {
  CloudFixture() {
    server.accept_token(kToken);
    vantri::register_vantri_application("app", "s3cret", server.base_url());
    mine = server.base_url() + "/api/v1/users/42";
    other = server.base_url() + "/api/v1/users/77";
    Json account = server.default_account();
    // The same path is given to the account and to the server, so the address the client reads
    // from its account is one the server answers with that user's events.
    account["events_uri"] = server.base_url() + "/api/v1/users/42/events";
    server.set_account(account);
    server.set_user_events_path("/api/v1/users/42/events");
    // User 77 is a copy of the default user with an id, an address and a picture of its own, so a
    // test can tell whether the picture shown came from the event's owner.
    Json owner = server.default_user();
    owner["id"] = 77;
    owner["URI"] = other;
    owner["profile_image_url"] = server.base_url() + "/profiles/77.png";
    server.add_user(owner);
    connection = login(kToken);
    TrackMap spa;
    spa.track_id = "901";
    // The spaces around the name are deliberate. The display name must come out trimmed as "Spa",
    // while the track handed on with a row keeps the name as stored.
    spa.name = "  Spa  ";
    spa.created = "2024-01-01T00:00:00Z";
    tracks.add_track(spa);
    // The login has made requests of its own. Dropping them here lets a test count from zero and
    // say that nothing was sent.
    server.clear_requests();
  }
  ~CloudFixture() { vantri::unregister_vantri_application(); }

  // Builds a connection for a token that the server is told to accept first, then waits for the
  // account to load. Both callbacks end the wait, so a refused load does not sit out the ten
  // seconds. A test can call it again to log in as somebody else.
  VantriConnection login(const std::string& token) {
    server.accept_token(token);
    auto api = std::make_shared<vantri::VantriAPI>(vantri::VantriToken(token, "Bearer", 1));
    bool done = false;
    api->init_connection([&](const auto&, const auto&) { done = true; },
                         [&](const std::string&, const auto&, const auto&) { done = true; });
    EXPECT_TRUE(wait_until([&] { return done; }, 10s, "facade loaded"));
    return VantriConnection{api, *api->vantri_account()};
  }

  std::vector<FakeCloudServer::Request> requests_to(const std::string& path) const {
    std::vector<FakeCloudServer::Request> out;
    // The whole path is compared, so a request for one event does not count as a request for the
    // list. The method is not compared: a POST to the same path is returned too, in the order of
    // arrival.
    for (const auto& r : server.requests())
      if (r.path == path) out.push_back(r);
    return out;
  }

  static constexpr const char* kToken = "tok-events-9c1";
  LogCapture log;
  FakeCloudServer server;
  std::string mine, other;
  VantriConnection connection;
  TrackManager tracks;
  ManualFrameClock clock;
  QStringList toasts;
  // The lambda holds the address of this fixture, so a fixture must not be copied or moved while a
  // view still uses its toast.
  EventToaster toast = [this](const QString& t, double) { toasts << t; };
};

// Returns at once when no request is running, so it has to come after the call that starts the
// loading; before that call it would prove nothing.
bool idle(EventListView& list) { return wait_until([&] { return !list.loading(); }, 10s, "events page answered"); }

TEST(EventListPaging, PagesOfFiftyLoadAsTheUserScrollsNearTheEnd) {
  CloudFixture f;
  std::vector<Json> events;
  // The ids start at 1 and the rows at 0, so row 3 is event 4, titled "Round 4". At fifty per
  // page, 120 events make pages of 50, 50 and 20.
  for (long long i = 1; i <= 120; ++i) events.push_back(event_json(i, f.server.base_url(), f.other, "Round " + std::to_string(i)));
  // The venue id is a number here, while the track's id is the text "901"; the list has to match
  // the two. The event screen's test sends the id as text.
  events[3]["venue_id"] = 901;
  events[4].erase("start_time");
  events[5]["start_time"] = "17.05.2024 09:30";
  events[6]["private"] = true;
  f.server.set_events(events);
  EventListView list(false, f.toast, &f.clock);
  QSignalSpy loaded(&list, &EventListView::on_loaded);
  // Both spies are attached before the address is set, so they also count the first page. That is
  // why two appended signals are expected once the second page has arrived.
  QSignalSpy appended(&list, &EventListView::page_appended);
  list.set_track_manager(&f.tracks);
  list.set_connection(f.connection);
  EXPECT_TRUE(f.server.requests().empty()) << "no address, no request";
  // The address comes last. Setting the track manager and the connection before it starts no
  // request, and by the time the first rows are built the track needed for the venue name is
  // already known.
  list.set_events_uri(f.server.base_url() + "/api/v1/events");
  ASSERT_TRUE(wait_until([&] { return loaded.count() == 1; }, 10s, "first page"));
  ASSERT_EQ(list.rows().size(), 50);
  EXPECT_EQ(f.requests_to("/api/v1/events").at(0).form().at("per_page"), "50");
  const QVariantMap venue_row = list.rows()[3].toMap();
  EXPECT_EQ(venue_row["venue_name"], "Spa");
  EXPECT_EQ(venue_row["track"].toMap()["name"], "  Spa  ");
  EXPECT_EQ(venue_row["start_time"], "05/17/24");
  EXPECT_EQ(list.rows()[4].toMap()["start_time"], "") << "a missing start still lists the event";
  EXPECT_EQ(list.rows()[5].toMap()["start_time"], "");
  EXPECT_EQ(list.rows()[5].toMap()["title"], "Round 6");
  EXPECT_TRUE(list.rows()[6].toMap()["private"].toBool());
  EXPECT_EQ(list.rows()[0].toMap()["venue_name"], "");

  // Scrolling with more than five rows below the bottom edge loads nothing; within five, the next page.
  list.on_scroll(40);
  f.clock.advance(EventListView::SCROLL_SETTLE_DELAY);
  // With D as the settle delay, row 44 is reported at time 0 and row 45 at D/2. At time D the
  // first check would have been due, but the second scroll moved it to 3D/2, so nothing loads yet;
  // the next advance goes past that point. The check for row 40 has already run by then, and it
  // asked for nothing.
  list.on_scroll(44);
  f.clock.advance(EventListView::SCROLL_SETTLE_DELAY / 2);
  list.on_scroll(45);  // settles later: the earlier check was postponed
  f.clock.advance(EventListView::SCROLL_SETTLE_DELAY / 2);
  EXPECT_FALSE(list.loading());
  f.clock.advance(EventListView::SCROLL_SETTLE_DELAY);
  EXPECT_TRUE(list.loading());
  // The direct call skips the settle delay. Row 49 is the last of the fifty, so the running
  // request is the one thing that holds it back, and the count of two requests below confirms it.
  list.check_load_more(49);  // a request is running: no second one
  ASSERT_TRUE(idle(list));
  EXPECT_EQ(list.rows().size(), 100);
  EXPECT_EQ(f.requests_to("/api/v1/events").size(), 2u);
  ASSERT_EQ(appended.count(), 2);
  // The signal carries the row count before and after the page, here 50 and 100, so a listener can
  // tell the new rows from the old ones.
  EXPECT_EQ(appended[1][0].toInt(), 50);
  EXPECT_EQ(appended[1][1].toInt(), 100);
  list.check_load_more(99);
  ASSERT_TRUE(idle(list));
  EXPECT_EQ(list.rows().size(), 120);
  // The third page holds the last twenty events and names no next page. With that address gone,
  // even the very last row, 119, asks for nothing more.
  EXPECT_FALSE(list.next_page_uri());
  EXPECT_FALSE(list.no_events());
  list.check_load_more(119);
  EXPECT_FALSE(list.loading()) << "no next page";
  EXPECT_FALSE(list.create_button_shown()) << "not the user's own events";

  // Selecting a row names its event.
  QSignalSpy selected(&list, &EventListView::on_event_selected);
  // Row 7 is event 8. The second value of the signal says whether the join dialog should open at
  // once, which applies to an event just created and not to a plain selection.
  list.select(7);
  ASSERT_EQ(selected.count(), 1);
  EXPECT_EQ(selected[0][0].toString().toStdString(), f.server.base_url() + "/api/v1/events/8");
  EXPECT_FALSE(selected[0][1].toBool());

  // A search reloads from the first page with the filter; an empty text is still sent.
  f.server.clear_requests();
  list.search("round 11");
  ASSERT_TRUE(idle(list));
  // The match ignores case and finds the text inside a title: "Round 11" plus "Round 110" to
  // "Round 119" makes eleven, few enough for a single page.
  EXPECT_EQ(list.rows().size(), 11);  // Round 11, 110..119
  auto searched = f.requests_to("/api/v1/events");
  ASSERT_EQ(searched.size(), 1u);
  EXPECT_EQ(searched[0].form().at("title"), "round 11");
  EXPECT_EQ(searched[0].form().count("start"), 0u);
  list.search("");
  ASSERT_TRUE(idle(list));
  EXPECT_EQ(f.requests_to("/api/v1/events").back().form().count("title"), 1u);
  EXPECT_FALSE(f.log.contains_text(CloudFixture::kToken)) << "the token reached the log";
}

TEST(EventListPaging, EmptyOwnListShowsNoEventsAndTheCreateButtonAndAFailureKeepsRows) {
  CloudFixture f;
  // The one event belongs to user 77, so the public list has a row while the list of user 42
  // answers with none. The emptiness tested here is a real answer, not a failure.
  f.server.set_events({event_json(1, f.server.base_url(), f.other, "Not mine")});
  EventListView mine(true, f.toast, &f.clock);
  mine.set_track_manager(&f.tracks);
  mine.set_connection(f.connection);
  mine.set_events_uri(f.connection.account.events_uri);
  ASSERT_TRUE(wait_until([&] { return mine.no_events(); }, 10s, "empty list answered"));
  EXPECT_TRUE(mine.rows().isEmpty());
  EXPECT_TRUE(mine.create_button_shown());

  EventListView all(false, f.toast, &f.clock);
  all.set_track_manager(&f.tracks);
  all.set_connection(f.connection);
  all.set_events_uri(f.server.base_url() + "/api/v1/events");
  ASSERT_TRUE(idle(all));
  ASSERT_EQ(all.rows().size(), 1);
  f.server.fail_with(500, Json{{"error", "boom"}});
  // The spy is attached after the first page, so its count of one belongs to the failed request:
  // the signal also comes when a page fails.
  QSignalSpy loaded(&all, &EventListView::on_loaded);
  all.search("x");
  ASSERT_TRUE(wait_until([&] { return loaded.count() == 1; }, 10s, "failed page"));
  EXPECT_FALSE(all.loading());
  EXPECT_FALSE(all.no_events()) << "a failure does not claim an empty list";
}

TEST(EventListPaging, ALoginChangeDropsTheOldConnectionAndLoggedOutShowsNothing) {
  CloudFixture f;
  f.server.set_events({event_json(1, f.server.base_url(), f.mine, "Mine")});
  EventListView list(true, f.toast, &f.clock);
  list.set_track_manager(&f.tracks);
  list.set_connection(f.connection);
  list.set_events_uri(f.connection.account.events_uri);
  ASSERT_TRUE(idle(list));
  ASSERT_EQ(list.rows().size(), 1);
  // The server keeps its answer back, so the reload is still running when the connection is taken
  // away. The answer let go afterwards belongs to a login that the list has dropped.
  f.server.hold();
  list.reload();
  list.set_connection(std::nullopt);
  EXPECT_TRUE(list.rows().isEmpty());
  EXPECT_FALSE(list.loading());
  f.server.release();
  f.server.clear_requests();
  // Another user: the list asks with the new token only.
  VantriConnection second = f.login("tok-second-44");
  // The second login has made requests too; they are removed so that just the list's own request
  // is looked at.
  f.server.clear_requests();
  // The address is not set again. The list has kept it through the logout and loads by itself as
  // soon as a connection returns.
  list.set_connection(second);
  ASSERT_TRUE(idle(list));
  const auto asked = f.requests_to("/api/v1/users/42/events");
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].header("Authorization"), "Bearer tok-second-44");
  EXPECT_EQ(list.rows().size(), 1);
}

TEST(EventCreation, ANewEventIsPostedWithItsWallClockTimesAndOpensWithTheJoinDialog) {
  // In UTC+14 a conversion to UTC would send 09:30 in place of the 23:30 typed below, so a wrong
  // value could not go unseen.
  ZoneScope tz("Pacific/Kiritimati");
  CloudFixture f;
  EventListView list(true, f.toast, &f.clock);
  list.set_track_manager(&f.tracks);
  list.set_connection(f.connection);
  list.set_events_uri(f.connection.account.events_uri);
  ASSERT_TRUE(idle(list));
  list.set_suggested_event_name("Run 1: Wet");
  QSignalSpy open(&list, &EventListView::editor_open_requested);
  QSignalSpy close(&list, &EventListView::editor_close_requested);
  QSignalSpy selected(&list, &EventListView::on_event_selected);
  EventEditorContent& form = *list.editor();
  // The editor's content is one object kept by the list and used for each creation. Setting a
  // value before the dialog opens shows that open_editor resets what an earlier use left behind.
  form.set_private(true);
  list.open_editor();
  ASSERT_EQ(open.count(), 1);
  EXPECT_EQ(form.title(), "Run 1: Wet");
  EXPECT_FALSE(form.is_private()) << "each creation starts from the defaults";

  // Equal start and end: refused locally, nothing sent.
  form.set_start_date("05/17/24");
  form.set_end_date("05/17/24");
  form.set_start_time("11:30 PM");
  form.set_end_time("11:30 PM");
  EXPECT_FALSE(list.save_editor());
  EXPECT_EQ(f.toasts, QStringList{"The end time must be greater than the start time"});
  // The list itself loads from the user's own address, so a request on this path could just be the
  // POST of a creation.
  EXPECT_TRUE(f.requests_to("/api/v1/events").empty());

  // A venue chosen, then removed: no venue id goes out.
  form.select_venue({"901"});
  EXPECT_EQ(form.venue_name(), "Spa");
  EXPECT_EQ(form.selected_track_ids(), QStringList{"901"});
  form.remove_venue();
  EXPECT_TRUE(form.track().isEmpty());
  // The end is earlier by the clock but on the next day, which makes it valid: 01:00 on 18 May
  // comes after 23:30 on 17 May.
  form.set_end_date("05/18/24");
  form.set_end_time("01:00 AM");
  form.set_private(true);
  ASSERT_TRUE(list.save_editor());
  ASSERT_TRUE(wait_until([&] { return selected.count() == 1; }, 10s, "event created"));
  auto posted = f.server.requests();
  // The record also holds the list's GET requests, so the creation is found by its method. The
  // copy in posted must stay alive as long as the iterator into it is used.
  auto post = std::find_if(posted.begin(), posted.end(), [](const auto& r) { return r.method == "POST"; });
  ASSERT_NE(post, posted.end());
  const auto fields = post->form();
  EXPECT_EQ(fields.at("event[title]"), "Run 1: Wet");
  EXPECT_EQ(fields.at("event[start_time]"), "2024-05-17T23:30:00Z");
  EXPECT_EQ(fields.at("event[end_time]"), "2024-05-18T01:00:00Z");
  EXPECT_EQ(fields.at("event[private]"), "true");
  EXPECT_EQ(fields.count("event[venue_id]"), 0u);
  EXPECT_EQ(close.count(), 1);
  EXPECT_TRUE(selected[0][1].toBool()) << "the join dialog opens at once";
  const std::string created = selected[0][0].toString().toStdString();
  ASSERT_TRUE(idle(list));
  ASSERT_EQ(list.rows().size(), 1) << "the list reloaded with the new event";
  EXPECT_EQ(list.rows()[0].toMap()["event_uri"].toString().toStdString(), created);
  EXPECT_EQ(list.rows()[0].toMap()["start_time"], "05/17/24");

  // With a venue the id is sent; a refused creation shows the service's error and keeps the dialog.
  list.open_editor();
  form.select_venue({"901"});
  ASSERT_TRUE(list.save_editor());
  ASSERT_TRUE(wait_until([&] { return selected.count() == 2; }, 10s, "second event"));
  EXPECT_EQ(f.server.events().back().value("venue_id", ""), "901");
  f.server.script("POST", "/api/v1/events",
                  FakeCloudServer::Reply::json(422, Json{{"errors", {{"title", Json::array({"is too long"})}}}}));
  list.open_editor();
  ASSERT_TRUE(list.save_editor());
  ASSERT_TRUE(wait_until([&] { return f.toasts.size() == 2; }, 10s, "refusal shown"));
  // The service answers with a list of messages per field, and the toast joins the field's name
  // and its message into one line.
  EXPECT_EQ(f.toasts.back(), "Error creating Event - title: is too long");
  // The close request follows a successful creation and nothing else: two events were created, the
  // local and the remote refusal added none, so the count is still two.
  EXPECT_EQ(close.count(), 2);
}

// The event and its competitors load separately, and either can finish first, so a check that
// needs both has to wait for both.
bool screen_idle(EventScreen& s) {
  return wait_until([&] { return !s.loading() && !s.competitors()->loading(); }, 10s, "event screen loaded");
}

TEST(EventScreenDevices, CompetitorsOfAllPagesWithOwnDevicesMarkedAndJoining) {
  CloudFixture f;
  const std::string base = f.server.base_url();
  f.server.set_events({event_json(5, base, f.other, "Club Day", {{"venue_id", "901"}})});
  // Three registered devices over two pages; 230 competitors over three pages, two of them the user's.
  f.server.set_devices({device_json(11, base, "Red car"), device_json(12, base, "Blue car"), device_json(13, base, "Spare")}, 2);
  std::vector<Json> entries;
  // The device ids run from 500 to 729 and so cannot meet the user's 11 to 13 by accident. The two
  // entries changed below sit on the first and on the third page of a hundred.
  for (long long i = 0; i < 230; ++i) entries.push_back(eventdevice_json(100 + i, 5, 500 + i, base, "Car " + std::to_string(i)));
  entries[3]["device_id"] = 11;
  entries[229]["device_id"] = 13;
  f.server.set_eventdevices("5", entries, 100);

  EventScreen screen(f.toast);
  screen.set_track_manager(&f.tracks);
  screen.set_connection(f.connection);
  screen.set_event_uri(base + "/api/v1/events/5");
  EXPECT_TRUE(screen.loading());
  ASSERT_TRUE(wait_until([&] { return screen.competitors()->rows().size() == 230; }, 10s, "every competitor"));
  ASSERT_TRUE(screen_idle(screen));
  EXPECT_EQ(screen.event_name(), "Club Day");
  EXPECT_EQ(screen.event_date(), "05/17/24");
  EXPECT_EQ(screen.venue_name(), "Spa");
  // The picture comes from the owner's user record, which is fetched separately from the event, so
  // it gets a wait of its own.
  ASSERT_TRUE(wait_until([&] { return !screen.event_image_url().isEmpty(); }, 10s, "owner's picture"));
  EXPECT_EQ(screen.event_image_url().toStdString(), base + "/profiles/77.png");
  EXPECT_EQ(screen.user_device_names(), (QStringList{"Red car", "Blue car", "Spare"}));
  const auto rows = screen.competitors()->rows();
  int marked = 0;
  for (const auto& r : rows) marked += r.toMap()["is_user_device"].toBool() ? 1 : 0;
  EXPECT_EQ(marked, 2);
  EXPECT_TRUE(rows[229].toMap()["is_user_device"].toBool()) << "a device of the second page of devices";

  // Touching another user's competitor does nothing; one's own opens the prompt.
  QSignalSpy prompt(&screen, &EventScreen::upload_prompt_requested);
  screen.select_competitor(0);
  EXPECT_EQ(prompt.count(), 0);
  screen.select_competitor(3);
  ASSERT_EQ(prompt.count(), 1);
  // The prompt shows the name the device carries in this event, "Car 3", and not its registered
  // name, "Red car".
  EXPECT_EQ(prompt[0][0].toString(), "[b]Event:[/b]\nClub Day\n\n[b]Device:[/b]\nCar 3");
  QSignalSpy chosen(&screen, &EventScreen::on_eventdevice_selected);
  screen.confirm_upload();
  ASSERT_EQ(chosen.count(), 1);
  // What goes on to the upload is the event's id and the registered device's id, 11, not the id of
  // the entry in the event, which is 103.
  EXPECT_EQ(chosen[0][0].toLongLong(), 5);
  EXPECT_EQ(chosen[0][1].toLongLong(), 11);

  // Joining: refused locally without a device or with a bad number, then sent.
  QSignalSpy join_closed(&screen, &EventScreen::join_dialog_close_requested);
  // The first argument is a position in the list of the user's devices, with -1 for no choice.
  // Position 1 is "Blue car", device 12.
  EXPECT_FALSE(screen.save_join(-1, "", ""));
  EXPECT_FALSE(screen.save_join(1, "", "12 A"));
  EXPECT_FALSE(screen.save_join(1, "", "12-A"));
  EXPECT_EQ(f.toasts, (QStringList{"You need to choose a device",
                                   "Only alphanumerics without spaces are accepted for the competitor number",
                                   "Only alphanumerics without spaces are accepted for the competitor number"}));
  f.server.clear_requests();
  ASSERT_TRUE(screen.save_join(1, "", "12A"));
  ASSERT_TRUE(wait_until([&] { return join_closed.count() == 1; }, 10s, "joined"));
  // The join and the reload of the competitors that follows it use the same path. As the record
  // was cleared just before, the POST is the first entry, whether or not the reload has arrived
  // yet.
  const auto joined = f.requests_to("/api/v1/events/5/devices");
  ASSERT_FALSE(joined.empty());
  const auto fields = joined[0].form();
  EXPECT_EQ(fields.at("eventdevice[device_id]"), "12");
  EXPECT_EQ(fields.at("eventdevice[name]"), "Blue car") << "an empty custom name sends the device's own";
  EXPECT_EQ(fields.at("eventdevice[comp_number]"), "12A");
  // A successful join leads straight to the upload prompt for the new entry, without the user
  // having to select it in the list.
  ASSERT_EQ(prompt.count(), 2);
  EXPECT_TRUE(prompt[1][0].toString().endsWith("Blue car"));
  ASSERT_TRUE(wait_until([&] { return screen.competitors()->rows().size() == 231 && !screen.competitors()->loading(); },
                         10s, "competitors reloaded"));
  EXPECT_TRUE(screen.competitors()->rows()[230].toMap()["is_user_device"].toBool());

  // A refused join shows the service's text for five seconds; the dialog stays.
  f.server.set_join_error(Json{{"errors", {{"comp_number", Json::array({"is taken"})}}}});
  std::vector<double> durations;
  // This screen gets a toaster of its own that also notes the duration. The vector is declared
  // before the screen, so it is still there for any toast during the screen's lifetime.
  EventScreen screen2([&](const QString& t, double s) { f.toasts << t; durations.push_back(s); });
  screen2.set_track_manager(&f.tracks);
  screen2.set_connection(f.connection);
  screen2.set_event_uri(base + "/api/v1/events/5");
  ASSERT_TRUE(screen_idle(screen2));
  // save_join takes a position in the list of devices, so that list has to be complete before the
  // call.
  ASSERT_TRUE(wait_until([&] { return screen2.user_device_names().size() == 3; }, 10s, "devices"));
  ASSERT_TRUE(screen2.save_join(0, "Mine", "7"));
  ASSERT_TRUE(wait_until([&] { return f.toasts.back().startsWith("Error: "); }, 10s, "join refused"));
  EXPECT_EQ(f.toasts.back(), "Error: comp_number: is taken");
  EXPECT_EQ(durations.back(), EventScreen::JOIN_ERROR_TOAST_SECONDS);
  EXPECT_FALSE(f.log.contains_text(CloudFixture::kToken));
}

TEST(EventScreenDevices, FailuresLeaveTheScreenIdleAndReselectingRetries) {
  CloudFixture f;
  const std::string base = f.server.base_url();
  f.server.set_events({event_json(5, base, f.mine, "Club Day")});
  f.server.set_eventdevices("5", {eventdevice_json(100, 5, 11, base, "Somebody")});
  EventScreen screen(f.toast);
  screen.set_track_manager(&f.tracks);
  screen.set_connection(f.connection);

  // No registered devices (the list fails): the toast, every competitor unmarked is not listed, idle.
  f.server.script("GET", "/api/v1/devices", FakeCloudServer::Reply::json(500, Json{{"error", "x"}}));
  screen.set_event_uri(base + "/api/v1/events/5");
  ASSERT_TRUE(wait_until([&] { return f.toasts.contains("There was an error loading your devices"); }, 10s, "devices failed"));
  ASSERT_TRUE(screen_idle(screen));
  EXPECT_TRUE(screen.competitors()->rows().isEmpty());

  // A user without devices sees every competitor, none marked.
  f.server.clear_scripts();
  f.server.set_devices({});
  // The event is still chosen, so the competitors can be loaded again on their own; the reload
  // asks for the devices anew, and this time an empty answer counts as valid.
  screen.competitors()->reload();
  ASSERT_TRUE(wait_until([&] { return screen.competitors()->rows().size() == 1; }, 10s, "competitors"));
  EXPECT_FALSE(screen.competitors()->loading());
  EXPECT_FALSE(screen.competitors()->rows()[0].toMap()["is_user_device"].toBool());

  // The event fails to load: not busy, a toast; choosing it again loads it.
  f.server.script("GET", "/api/v1/events/6", FakeCloudServer::Reply::json(404, Json{{"errors", {{"event", Json::array({"not found"})}}}}));
  screen.set_event_uri(base + "/api/v1/events/6");
  ASSERT_TRUE(wait_until([&] { return f.toasts.back().startsWith("Error loading Event"); }, 10s, "event failed"));
  EXPECT_FALSE(screen.loading());
  f.server.clear_scripts();
  f.server.set_events({event_json(5, base, f.mine, "Club Day"), event_json(6, base, f.mine, "Night Race")});
  f.server.clear_requests();
  // The address is the same as in the failed attempt. A failed load must not count as the shown
  // event, or the user could not try again by selecting it.
  screen.set_event_uri(base + "/api/v1/events/6");
  ASSERT_TRUE(screen_idle(screen));
  EXPECT_EQ(screen.event_name(), "Night Race");
  // The shown event chosen again loads nothing.
  const auto asked = f.requests_to("/api/v1/events/6").size();
  screen.set_event_uri(base + "/api/v1/events/6");
  // Checked directly after the call, without waiting: the screen notices by itself that the event
  // is already shown. The request count on the next line confirms that nothing was sent.
  EXPECT_FALSE(screen.loading());
  EXPECT_EQ(f.requests_to("/api/v1/events/6").size(), asked);

  // Logged out: the screen shows nothing.
  screen.set_connection(std::nullopt);
  EXPECT_EQ(screen.event_name(), "");
  EXPECT_TRUE(screen.competitors()->rows().isEmpty());
  EXPECT_TRUE(screen.user_device_names().isEmpty());
}

// The chooser from "Upload to Vantri" to the success state, with a real session store and a PUT sink.
TEST(ExportChooserUpload, JoiningADeviceAndUploadingEndsInSuccess) {
  CloudFixture f;
  const std::string base = f.server.base_url();
  QTemporaryDir dir;
  DataStore store{VELQUIST_SOURCE_DIR};
  store.open_db(dir.path().toStdString() + "/datastore.sq3");
  const auto session_id = store.import_datalog(std::string(VELQUIST_SOURCE_DIR) + "/tests/fixtures/datalog/speed_hold.log", "Run 1: Wet");
  Session session;
  session.session_id = session_id;
  session.name = "Run 1: Wet";

  // The sink is a server separate from the cloud, so what reaches the upload address is recorded
  // apart from the calls to the service, and its headers can be checked on their own.
  HttpServer sink;  // the pre-signed address
  f.server.set_upload_slot(sink.base_url() + "/bucket/key-9?signature=abc", "key-9", 321);
  f.server.set_devices({device_json(11, base, "Red car")});

  std::optional<VantriConnection> login;
  int login_requests = 0;
  ExportChooserContext ctx;
  // The login is read through the function each time, so the test logs in or out by changing the
  // variable above. A browser that is already open learns of the change through login_changed.
  ctx.login = [&] { return login; };
  ctx.track_manager = &f.tracks;
  ctx.login_request = [&] { ++login_requests; };
  ctx.toast = f.toast;
  ExportSessionManager manager(ctx, &f.clock);
  int dismissed = 0;
  manager.set_session(session, &store);
  manager.set_export_manager_dialog_dismiss_cb([&] { ++dismissed; });
  QSignalSpy browser_open(&manager, &ExportSessionManager::browser_open_requested);

  // Logged out: the login request and nothing else.
  manager.upload();
  EXPECT_EQ(login_requests, 1);
  EXPECT_EQ(browser_open.count(), 0);
  EXPECT_TRUE(f.server.requests().empty());

  login = f.connection;
  manager.upload();
  ASSERT_EQ(browser_open.count(), 1);
  VantriEventsBrowser& browser = *manager.browser();
  EXPECT_EQ(browser.my_events()->suggested_event_name(), "Run 1: Wet");
  // The browser loads two lists at once, the user's and the public one. Both have to finish before
  // the requests are counted, one for each.
  ASSERT_TRUE(idle(*browser.my_events()));
  ASSERT_TRUE(idle(*browser.other_events()));
  EXPECT_EQ(f.requests_to("/api/v1/events").size(), 1u) << "the public list";
  EXPECT_EQ(f.requests_to("/api/v1/users/42/events").size(), 1u) << "the user's list";

  // Create an event: its screen opens with the join dialog.
  QSignalSpy event_dialog(&browser, &VantriEventsBrowser::event_dialog_open_requested);
  QSignalSpy join_dialog(browser.event_screen(), &EventScreen::join_dialog_requested);
  browser.my_events()->open_editor();
  ASSERT_TRUE(browser.my_events()->save_editor());
  ASSERT_TRUE(wait_until([&] { return event_dialog.count() == 1; }, 10s, "event screen"));
  EventScreen& screen = *browser.event_screen();
  // The test reports the dialog as open itself, since no real dialog exists here. The request for
  // the join dialog is checked after this call.
  screen.on_parent_dialog_open();
  EXPECT_EQ(join_dialog.count(), 1);
  ASSERT_TRUE(screen_idle(screen));
  ASSERT_TRUE(wait_until([&] { return screen.user_device_names().size() == 1; }, 10s, "devices"));
  QSignalSpy prompt(&screen, &EventScreen::upload_prompt_requested);
  ASSERT_TRUE(screen.save_join(0, "", ""));
  ASSERT_TRUE(wait_until([&] { return prompt.count() == 1; }, 10s, "upload prompt"));

  // UPLOAD: the chooser closes, the progress dialog runs to success.
  QSignalSpy progress_open(&manager, &ExportSessionManager::progress_open_requested);
  screen.confirm_upload();
  // The chooser is dismissed and the progress dialog requested inside confirm_upload itself, so
  // both are checked without a wait.
  EXPECT_EQ(dismissed, 1);
  ASSERT_EQ(progress_open.count(), 1);
  ASSERT_TRUE(wait_until([&] { return manager.progress()->icon_label() == "Vantri upload complete!"; }, 20s, "upload success"));
  EXPECT_EQ(manager.progress()->buttons(), QStringList{"CLOSE"});
  // The progress state can reach success before the uploader has wound down, so the requests are
  // read once it is idle.
  ASSERT_TRUE(vantri::VantriUploader::wait_idle(10));
  const auto puts = sink.requests();
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].method, "PUT");
  EXPECT_EQ(puts[0].header("Authorization"), "") << "the pre-signed address never gets the token";
  for (const auto& [name, value] : puts[0].headers) EXPECT_EQ(value.find(CloudFixture::kToken), std::string::npos) << name;
  std::ostringstream exported;
  // The same session is exported again straight from the store. Comparing the two texts shows that
  // the uploaded body is the complete export, unchanged.
  store.export_session(session_id, exported);
  EXPECT_EQ(puts[0].body, exported.str());
  const auto news = f.requests_to("/api/v1/logfiles/new");
  ASSERT_EQ(news.size(), 1u);
  EXPECT_EQ(news[0].form().at("device_id"), "11");
  const auto registered = f.requests_to("/api/v1/logfiles");
  ASSERT_EQ(registered.size(), 1u);
  // The key may be sent under either of two field names. The sum of one means that exactly one of
  // them is present.
  EXPECT_EQ(registered[0].form().count("logfile[file_key]") + registered[0].form().count("file_key"), 1u);

  // Logging out empties the browser's views.
  login.reset();
  manager.login_changed();
  EXPECT_TRUE(browser.my_events()->rows().isEmpty());
  EXPECT_EQ(screen.event_name(), "");
  EXPECT_FALSE(f.log.contains_text(CloudFixture::kToken)) << "the token reached the log";
}

TEST(ExportChooserUpload, ACancelDuringTheExportEndsCanceledAndAFailedSlotShowsTheFailure) {
  CloudFixture f;
  QTemporaryDir dir;
  DataStore store{VELQUIST_SOURCE_DIR};
  store.open_db(dir.path().toStdString() + "/datastore.sq3");
  Session session;
  session.session_id = store.import_datalog(std::string(VELQUIST_SOURCE_DIR) + "/tests/fixtures/datalog/speed_hold.log", "S");
  session.name = "S";
  ExportChooserContext ctx;
  ctx.login = [&]() -> std::optional<VantriConnection> { return f.connection; };
  ctx.track_manager = &f.tracks;
  ctx.toast = f.toast;
  ExportSessionManager manager(ctx, &f.clock);
  manager.set_session(session, &store);

  // The service refuses the slot: a toast with the failure type and the failure state.
  f.server.script("GET", "/api/v1/logfiles/new", FakeCloudServer::Reply::json(403, Json{{"error", "no"}}));
  // Starts with the event and device ids directly, without going through the browser. The slot is
  // refused, so the run ends before there is an address to send the file to.
  manager.start_upload(5, 11);
  ASSERT_TRUE(wait_until([&] { return manager.progress()->icon_label() == "Failed to upload to Vantri"; }, 10s, "failure"));
  EXPECT_EQ(f.toasts.back(), "failure");

  // The progress callback's cancel check answers on the calling thread; the store's closing -1 shows
  // nothing.
  EXPECT_FALSE(manager.on_progress(30, "export", ""));
  EXPECT_EQ(manager.progress()->text(), "30%");
  // A negative percentage must leave the display as it was, so the text still reads 30%
  // afterwards.
  EXPECT_FALSE(manager.on_progress(-1, "export", ""));
  EXPECT_EQ(manager.progress()->text(), "30%");
  manager.cancel_upload();
  // The cancel shows at once and takes the buttons away, so it cannot be pressed twice. The final
  // state with CLOSE appears when the cancel is reported back with 100.
  EXPECT_EQ(manager.progress()->title(), "Canceling file upload...");
  EXPECT_TRUE(manager.progress()->buttons().isEmpty());
  EXPECT_TRUE(manager.on_progress(40, "export", ""));
  manager.on_progress(100, "cancel", "");
  EXPECT_EQ(manager.progress()->icon_label(), "Upload to Vantri canceled!");
  EXPECT_EQ(manager.progress()->buttons(), QStringList{"CLOSE"});
  ASSERT_TRUE(vantri::VantriUploader::wait_idle(10));
}

// "Save to this device" after the chooser answered: the error of an empty choice, the overwrite question
// unless the chooser asked about that very file, and the export into the safe name with its progress.
TEST(LocalExport, ChosenPathsAreExportedAsSafeLogFilesAndOverwritesAsked) {
  TempSettings prefs;
  DataStore store{VELQUIST_SOURCE_DIR};
  store.open_db(prefs.path("datastore.sq3"));
  Session session;
  session.session_id = store.import_datalog(std::string(VELQUIST_SOURCE_DIR) + "/tests/fixtures/datalog/speed_hold.log", "Run 1");
  session.name = "Run 1: Wet";
  std::ostringstream expected;
  // The expected text is made once by exporting the session into memory. The returned row count is
  // the number of samples that the completion message has to name.
  const auto rows = store.export_session(session.session_id, expected);
  const std::string folder = prefs.path("out");
  std::filesystem::create_directories(folder);

  struct Case {
    const char* name;
    QStringList chosen;
    // True when the chooser has already put its own overwrite question, which covers just the file
    // name it was given.
    bool chooser_confirmed;
    bool exists_before;
    std::string written;  // "" : nothing written
    bool asks;
    bool error;
  };
  // The telling case is "my run.log": the chooser asked about that name, but the file written is
  // "my_run.log", so the user's yes does not cover it and a second question is due. For "done.log"
  // both names agree and one question is enough.
  const std::vector<Case> cases = {
      {"empty choice", {}, false, false, "", false, true},
      {"empty path", {""}, false, false, "", false, true},
      {"new file", {QString::fromStdString(folder + "/lap.txt")}, false, false, folder + "/lap_txt.log", false, false},
      {"existing, chooser asked about it", {QString::fromStdString(folder + "/done.log")}, true, true, folder + "/done.log", false, false},
      {"existing, chooser asked about another name", {QString::fromStdString(folder + "/my run.log")}, true, true,
       folder + "/my_run.log", true, false},
      {"existing, not asked", {QString::fromStdString(folder + "/plain.log")}, false, true, folder + "/plain.log", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LocalSessionExport exporter;
    exporter.start(session, &store, prefs.settings.get());  // no chooser service: the answer comes from the case
    QSignalSpy error(&exporter, &LocalSessionExport::error_requested);
    QSignalSpy ask(&exporter, &LocalSessionExport::overwrite_requested);
    QSignalSpy done(&exporter, &LocalSessionExport::finished);
    if (c.exists_before) {
      // The old file is made under the name that will be written, not the one chosen. The stream
      // is a temporary, so it is closed and flushed before the export begins.
      std::ofstream(c.written) << "old";
    }
    exporter.on_selection(c.chosen, c.chooser_confirmed);
    EXPECT_EQ(error.count(), c.error ? 1 : 0);
    if (c.error) {
      EXPECT_EQ(error[0][1].toString(), "Error exporting session, please select a different location");
      // A refused choice starts no export, so there is no finished signal to wait for.
      continue;
    }
    EXPECT_EQ(ask.count(), c.asks ? 1 : 0);
    if (c.asks) exporter.overwrite_confirmed();
    ASSERT_TRUE(wait_until([&] { return done.count() == 1; }, 10s, "export finished"));
    EXPECT_TRUE(done[0][0].toBool());
    EXPECT_EQ(exporter.title(), "Export complete");
    EXPECT_EQ(exporter.progress(), 100);
    EXPECT_TRUE(exporter.message().startsWith(QString::number(rows) + " samples exported to")) << exporter.message().toStdString();
    std::ifstream in(c.written);
    std::stringstream text;
    text << in.rdbuf();
    // An exact match also shows that the text "old" is gone: the export replaces the file instead
    // of adding to it.
    EXPECT_EQ(text.str(), expected.str());
    // The folder of the chosen file is remembered in the preferences after a completed export.
    EXPECT_EQ(prefs.settings->userPrefs().get_pref("preferences", "export_file_dir", ""), folder);
  }

  // A folder that cannot be written: the error dialog's text.
  LocalSessionExport exporter;
  QSignalSpy done(&exporter, &LocalSessionExport::finished);
  // Without settings there is no place to remember the folder, and the exporter has to cope with
  // that. The folder "missing" below is not created, so the file cannot be opened.
  exporter.start(session, &store, nullptr);
  exporter.on_selection({QString::fromStdString(folder + "/missing/x.log")}, false);
  ASSERT_TRUE(wait_until([&] { return done.count() == 1; }, 10s, "export failed"));
  EXPECT_FALSE(done[0][0].toBool());
  EXPECT_EQ(exporter.title(), "Error Exporting");
  EXPECT_TRUE(exporter.message().startsWith("There was an error exporting the session. Please check the destination and file name\n\n"));
}

// An export that fails over an existing file leaves that file as it was, and nothing beside it.
TEST(LocalExport, AFailedExportOverAnExistingFileLeavesItWhole) {
  TempSettings prefs;
  DataStore store{VELQUIST_SOURCE_DIR};
  store.open_db(prefs.path("datastore.sq3"));
  ChannelMetaMap metas;
  // The one channel is Speed, and the export needs an Interval channel. As it fails after the
  // header, writing straight into the target would already have destroyed the earlier content.
  metas["Speed"] = test::meta({{"nm", "Speed"}, {"max", 300}});
  Session session;
  session.session_id = store.init_session("No interval", metas);  // the export refuses it after its header
  session.name = "No interval";
  const std::string folder = prefs.path("out");
  std::filesystem::create_directories(folder);
  const std::string existing = folder + "/earlier.log";
  std::ofstream(existing) << "an earlier export";

  LocalSessionExport exporter;
  QSignalSpy done(&exporter, &LocalSessionExport::finished);
  exporter.start(session, &store, nullptr);
  // The overwrite counts as confirmed by the chooser, so the export begins without another
  // question.
  exporter.on_selection({QString::fromStdString(existing)}, true);
  ASSERT_TRUE(wait_until([&] { return done.count() == 1; }, 10s, "export failed"));
  EXPECT_FALSE(done[0][0].toBool());
  EXPECT_TRUE(exporter.message().endsWith("DataStore: Cannot export: Interval channel missing from data"))
      << exporter.message().toStdString();
  EXPECT_EQ(test::read_file(existing), "an earlier export");
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(folder)) files.push_back(e.path().filename().string());
  // The whole folder is listed, so a partly written file left beside the old one under any name
  // would show up as a second entry.
  EXPECT_EQ(files, std::vector<std::string>{"earlier.log"});
}

}  // namespace vantri_events_test

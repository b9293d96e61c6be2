// The System Status screen: menu building, section renderers, row colours, subscription while shown,
// and the drawn screen.
#include "support/frame_clock.h"
#include "support/ui/render.h"
#include "support/wait.h"
#include "version.h"
#include "views/status/status_view.h"

#include <QQuickItem>

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace velquist;
using velquist::test::QmlFixture;

namespace {

// Feeds StatusViewModel small status messages and compares what comes out, the menu, header and
// cells, as plain strings. A test builds a model, passes it msg(...) through status_updated, picks
// a section with select and reads the grid back through rows. The model keeps its menu, selection
// and latest status between calls, so the order of calls within a test matters. Status changes
// show at once, while account changes wait for the fixture's manual clock to tick. The last test
// loads the real QML screen and works on the model that the screen itself holds.
Json msg(const char* status) { return Json::parse(std::string(R"({"status":)") + status + "}"); }

// The grid as "title=value" rows (cells that are not title/value pairs are shown by kind).
std::vector<std::string> rows(const StatusViewModel& m) {
  std::vector<std::string> out;
  const auto& g = m.grid();
  // Testing i + 1 against the size keeps an empty grid from being read and drops a last cell that
  // has no partner. With four cells, i takes the values 0 and 2.
  for (std::size_t i = 0; i + 1 < g.size(); i += 2) {
    if (g[i].kind == StatusCell::Kind::Title && g[i + 1].kind == StatusCell::Kind::Value) {
      out.push_back(g[i].text + "=" + g[i + 1].text);
    } else {
      // The angle brackets keep a log view or a button from passing for a title/value row in a
      // comparison.
      out.push_back("<" + g[i].text + "|" + g[i + 1].text + ">");
    }
  }
  return out;
}

// Drops the keys but keeps the order, so comparing the result checks the sequence of the entries
// as well as their texts.
std::vector<std::string> menu_texts(const StatusViewModel& m) {
  std::vector<std::string> out;
  for (const auto& [key, text] : m.menu_entries()) out.push_back(text);
  return out;
}

// The fixture is built before the test body runs and destroyed after it, so the clock outlives a
// model declared in the body.
class StatusViewTest : public ::testing::Test {
 protected:
  test::ScopedFrameClock clock;
};

}  // namespace

// The fraction appears only when there is one, and days are split off first. 3,723,456 ms is
// 3,600,000 (1 h) + 120,000 (2 min) + 3,456, giving 1:02:03.456000. A negative duration rounds its
// days down and counts forward from there: -1000 ms is -1 day plus 86,399 s, which reads 23:59:59.
TEST(StatusFormat, Durations) {
  struct Case {
    long long ms;
    const char* text;
  } cases[] = {{3'723'456, "1:02:03.456000"}, {5'000, "0:00:05"},        {90'000'000, "1 day, 1:00:00"},
               {0, "0:00:00"},                {2 * 86'400'000 + 1, "2 days, 0:00:00.001000"},
               {-1000, "-1 day, 23:59:59"}};
  for (const auto& c : cases) EXPECT_EQ(format_status_duration(c.ms), c.text) << c.ms;
}

TEST_F(StatusViewTest, BeforeAnyMessageShowsApplicationSection) {
  StatusViewModel m;
  EXPECT_EQ(menu_texts(m), (std::vector<std::string>{"Application", "Vantri"}));
  EXPECT_EQ(m.selected_key(), "app");
  EXPECT_EQ(m.header(), "Application");
  // An assertion that ends the test, because the checks below index cells up to 3 and would read
  // past the end of a shorter grid.
  ASSERT_EQ(m.grid().size(), 4u);
  EXPECT_EQ(m.grid()[1].kind, StatusCell::Kind::LogView);
  // The log view pair takes entry 0 of rows, in its bracketed form, so the version is entry 1.
  EXPECT_EQ(rows(m)[1], "Application Version=" + version_string());
  // The log cells count as the first row, so the version row is the light one.
  EXPECT_FALSE(m.grid()[0].light);
  EXPECT_TRUE(m.grid()[2].light);
  EXPECT_TRUE(m.grid()[3].light);
}

// Two entries exist without a message and the first message adds its four sections, making six.
// The section can is listed under its raw key, after the three that have display texts.
TEST_F(StatusViewTest, MenuFollowsFirstMessageOnly) {
  StatusViewModel m;
  m.status_updated(msg(R"({"system":{"uptime":1},"GPS":{"init":1},"logging":{"status":0},"can":{"a":1}})"));
  EXPECT_EQ(menu_texts(m), (std::vector<std::string>{"Application", "Vantri", "Device", "GPS", "Logging", "can"}));
  // This message brings a cell section, yet the count stays at six. It also lacks GPS, which the
  // checks on the empty grid rely on: the new status replaces the old one and is not merged into
  // it.
  m.status_updated(msg(R"({"system":{"uptime":2},"cell":{"init":1}})"));
  EXPECT_EQ(m.menu_entries().size(), 6u);
  // The selection survives; a section missing from the latest message shows the header and no rows.
  m.select("GPS");
  EXPECT_EQ(m.header(), "GPS");
  EXPECT_TRUE(m.grid().empty());
}

// Each case fixes the exact rows, their order and the result of absent fields. The version joins
// three numbers as 2.10.1 unless git_info is there to replace them, and the serial may be a number
// or a string. A code without a text, such as init 9, is shown as the number. An empty section
// gives no rows, while a partly filled one keeps its rows with empty values.
TEST_F(StatusViewTest, SectionRenderers) {
  struct Case {
    const char* key;
    const char* status;
    // No track lookup is set for these cases, so id 99 is unknown and 1234 with status 1 counts as
    // user defined. Id 0 depends on the status: "No track detected" with status 0, but "(Unknown
    // Track)" with status 3.
    std::vector<std::string> rows;
  } cases[] = {
      {"system", R"({"system":{"ver_major":2,"ver_minor":10,"ver_bugfix":1,"serial":18204,"uptime":3723456}})",
       {"Version=2.10.1", "Serial Number=18204", "Uptime=1:02:03.456000"}},
      {"system", R"({"system":{"ver_major":2,"git_info":"2.10.2-0-g4c1d","serial":"7","uptime":5000}})",
       {"Version=2.10.2-0-g4c1d", "Serial Number=7", "Uptime=0:00:05"}},
      {"GPS", R"({"GPS":{"init":1,"qual":7,"lat":47.2195,"lon":14.0,"sats":11,"DOP":0.9}})",
       {"Status=Initialized", "GPS Quality=7", "Location=47.2195, 14.0", "Satellites=11",
        "Dilution of precision=0.9"}},
      {"cell", R"({"cell":{"init":4,"IMEI":"3569","sig_str":31,"number":"","state":"REGISTERED"}})",
       {"Status=Registered", "IMEI=3569", "Buffering=No", "Signal strength=Unknown", "Phone Number=",
        "Network Status=Registered"}},
      {"cell", R"({"cell":{"init":9,"sig_str":12,"buff":1}})",
       {"Status=9", "IMEI=", "Buffering=Yes", "Signal strength=OK", "Phone Number=", "Network Status="}},
      {"wifi", R"({"wifi":{"initialized":true,"ap":{"active":false},"client":{"active":false}}})",
       {"Status=Initialized", "Access Point=Disabled", "Client=Disabled "}},
      {"wifi", R"({"wifi":{"initialized":0,"ap":{"active":true},"client":{"active":true,"connected":true}}})",
       {"Status=Not initialized", "Access Point=Enabled", "Client=Enabled (Connected)"}},
      {"imu", R"({"imu":{"init":0}})", {"Status=Not initialized"}},
      {"bt", R"({"bt":{"init":2}})", {"Status=Error initializing"}},
      {"logging", R"({"logging":{"status":3,"dur":90000000}})", {"Status=SD card not present", "Logging for=1 day, 1:00:00"}},
      {"telemetry", R"({"telemetry":{"status":6,"dur":0}})",
       {"Status=Data connection failed. APN settings possibly wrong.", "Connected for=0:00:00"}},
      {"track", R"({"track":{"status":1,"trackId":1234,"inLap":1,"armed":0}})",
       {"Status=Fixed start/finish", "Track=User defined", "In lap=Yes", "Armed=No"}},
      {"track", R"({"track":{"status":2,"trackId":99,"inLap":0,"armed":1}})",
       {"Status=Detected", "Track=(Unknown Track)", "In lap=No", "Armed=Yes"}},
      {"track", R"({"track":{"status":3,"trackId":0}})",
       {"Status=Manually Set", "Track=(Unknown Track)", "In lap=No", "Armed=No"}},
      {"track", R"({"track":{"status":0,"trackId":0}})",
       {"Status=Searching", "Track=No track detected", "In lap=No", "Armed=No"}},
      {"can", R"({"can":{"bus1":"ok","errors":2}})", {"bus1=ok", "errors=2"}},
      {"GPS", R"({"GPS":{}})", {}},
  };
  for (const auto& c : cases) {
    // A new model for each case, because the menu is fixed by the first message and would
    // otherwise stay that of the first case.
    StatusViewModel m;
    m.status_updated(msg(c.status));
    m.select(c.key);
    EXPECT_EQ(rows(m), c.rows) << c.status;
  }
}

// A number no whole number holds (converting it would be undefined) is shown as unreadable: no duration,
// a code in its JSON form, no track, not in a lap.
TEST_F(StatusViewTest, NumbersNoWholeNumberHoldsShowAsUnreadable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // 9223372036854775808.0 is 2^63, one more than the largest long long. That maximum itself rounds
  // up to this value as a double, so a range check using "greater than" would let it through. NaN
  // compares false with everything and slips past a check that only looks for values outside the
  // range.
  for (const double bad : {1e300, -1e300, nan, inf, -inf, 9223372036854775808.0}) {
    const std::string text = Json(bad).dump();
    SCOPED_TRACE(text);
    StatusViewModel m;
    // Built from values and not parsed from text, since JSON has no way to write NaN or infinity.
    m.status_updated(Json{{"status",
                           {{"system", {{"uptime", bad}}},
                            {"logging", {{"status", bad}, {"dur", bad}}},
                            {"cell", {{"init", 4}, {"buff", bad}}},
                            {"track", {{"status", bad}, {"trackId", bad}, {"inLap", bad}, {"armed", bad}}}}}});
    m.select("system");
    // The dots that join the version parts remain although all three parts are absent.
    EXPECT_EQ(rows(m), (std::vector<std::string>{"Version=..", "Serial Number=", "Uptime="}));
    m.select("logging");
    EXPECT_EQ(rows(m), (std::vector<std::string>{"Status=" + text, "Logging for="}));
    m.select("cell");
    // Buffering is the third row, after Status and IMEI. Using at() makes a missing row throw
    // instead of reading past the end.
    EXPECT_EQ(rows(m).at(2), "Buffering=No");
    m.select("track");
    EXPECT_EQ(rows(m), (std::vector<std::string>{"Status=" + text, "Track=No track detected", "In lap=No", "Armed=No"}));
  }
}

TEST_F(StatusViewTest, TrackNamesComeFromTheCatalogue) {
  StatusViewModel m;
  m.set_track_lookup([](long long id) -> std::optional<TrackMap> {
    if (id != 1234) return std::nullopt;
    TrackMap t;
    t.name = "Red Hill";
    t.configuration = id == 1234 ? "Long" : "";
    return t;
  });
  m.status_updated(msg(R"({"track":{"status":2,"trackId":1234}})"));
  m.select("track");
  // Row 0 is the status, so the track is row 1. The configuration follows the name in brackets.
  EXPECT_EQ(rows(m)[1], "Track=Red Hill (Long)");
  // A fixed start/finish line on a catalogue track names it, as the toolbar does.
  m.status_updated(msg(R"({"track":{"status":1,"trackId":1234}})"));
  EXPECT_EQ(rows(m)[1], "Track=Red Hill (Long)");
}

TEST_F(StatusViewTest, RowsAlternateStartingTransparent) {
  StatusViewModel m;
  m.status_updated(msg(R"({"system":{"ver_major":2,"ver_minor":1,"ver_bugfix":0,"serial":"1","uptime":0}})"));
  m.select("system");
  ASSERT_EQ(m.grid().size(), 6u);
  // Cell i lies in row i / 2 and is light when that row is odd: cells 2 and 3 form row 1, cells 4
  // and 5 form row 2. Both cells of a row must agree.
  const bool expected[] = {false, false, true, true, false, false};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(m.grid()[i].light, expected[i]) << i;
}

TEST_F(StatusViewTest, RedrawsOnlyWhenTheStatusChanges) {
  StatusViewModel m;
  m.status_updated(msg(R"({"system":{"uptime":1000}})"));
  m.select("system");
  int redraws = 0;
  // Connected after the first message and the selection, so that their own redraws are not
  // counted.
  QObject::connect(&m, &StatusViewModel::cells_changed, [&] { ++redraws; });
  // Parsed anew, so this is an equal message in a different object: the model has to compare
  // contents to stay quiet.
  m.status_updated(msg(R"({"system":{"uptime":1000}})"));
  EXPECT_EQ(redraws, 0);
  m.status_updated(msg(R"({"system":{"uptime":2000}})"));
  EXPECT_EQ(redraws, 1);
  // Version and serial are absent but keep their rows, which leaves the uptime at index 2. No
  // clock tick is needed for it to change.
  EXPECT_EQ(rows(m)[2], "Uptime=0:00:02");
}

TEST_F(StatusViewTest, CloudAccountSectionFollowsTheSession) {
  StatusViewModel m;
  m.select("vantri");
  ASSERT_EQ(m.grid().size(), 4u);
  EXPECT_EQ(m.grid()[1].text, "Not logged in");
  EXPECT_EQ(m.grid()[2].kind, StatusCell::Kind::LoginButton);

  m.set_vantri(StatusViewModel::Account{"rider", "rider@example.com"});
  EXPECT_EQ(m.grid()[1].text, "Not logged in");  // redrawn on the next frame
  // Runs the redraw that set_vantri left for the next frame; without it the old cells would still
  // be there.
  clock.tick();
  EXPECT_EQ(m.grid()[1].text, "rider (rider@example.com)");
  EXPECT_EQ(m.grid()[2].kind, StatusCell::Kind::LogoutButton);

  m.set_vantri(std::nullopt);
  clock.tick();
  EXPECT_EQ(m.grid()[1].text, "Not logged in");
  EXPECT_EQ(m.grid()[2].text, "LOGIN");

  int logins = 0, logouts = 0;
  QObject::connect(&m, &StatusViewModel::on_login_request, [&] { ++logins; });
  QObject::connect(&m, &StatusViewModel::on_logout_request, [&] { ++logouts; });
  m.request_login();
  // No account is set at this point, and the logout request still raises its signal: the model
  // passes requests on without checking the session.
  m.request_logout();
  EXPECT_EQ(logins, 1);
  EXPECT_EQ(logouts, 1);
}

TEST_F(StatusViewTest, ListensOnlyWhileShown) {
  // Declared before the model and so destroyed after it: the map still exists should the model,
  // left shown at the end, give up its listener as it goes.
  std::map<std::size_t, StatusViewModel::StatusListener> listeners;
  std::size_t next = 0;
  StatusViewModel m;
  // The first function adds a listener and returns its handle, the second removes the listener by
  // that handle. Setting the source subscribes nothing by itself.
  m.set_status_source({[&](StatusViewModel::StatusListener l) {
                         listeners[++next] = std::move(l);
                         return next;
                       },
                       [&](std::size_t h) { listeners.erase(h); }});
  EXPECT_TRUE(listeners.empty());
  m.set_shown(true);
  ASSERT_EQ(listeners.size(), 1u);
  // Plays the part of the source. The menu growing from two entries to three shows that the stored
  // listener really reaches this model.
  listeners.begin()->second(msg(R"({"system":{"uptime":1}})"));
  EXPECT_EQ(m.menu_entries().size(), 3u);
  m.set_shown(false);
  EXPECT_TRUE(listeners.empty());
  m.set_shown(true);
  // Showing a screen that is already shown must not subscribe again, or each message would be
  // handled twice.
  m.set_shown(true);
  EXPECT_EQ(listeners.size(), 1u);
}

TEST_F(StatusViewTest, DrawnScreenShowsMenuAndRows) {
  QmlFixture f(R"(
    import QtQuick
    import QtQuick.Controls
    import QtQuick.Controls.Material
    import Velquist
    Rectangle {
      color: "#151515"
      Material.theme: Material.Dark
      Material.accent: Material.Cyan
      StatusView { objectName: "screen"; anchors.fill: parent }
    })",
               QSize(1024, 536));
  // Ends the test if the QML did not load, since the next line uses the found screen without a
  // null check.
  ASSERT_TRUE(f.errors().isEmpty()) << f.errors().toStdString();
  auto* model = f.find("screen")->property("model").value<StatusViewModel*>();
  ASSERT_NE(model, nullptr);
  model->status_updated(Json::parse(
      R"({"status":{"system":{"ver_major":2,"ver_minor":10,"ver_bugfix":2,"serial":"18204","uptime":183420},
                    "GPS":{"init":1,"qual":2,"lat":47.2195,"lon":14.7641,"sats":11,"DOP":0.9}}})"));
  model->select("system");
  f.grab("status_view_device");
  ASSERT_NE(f.find("status_menu"), nullptr);
  // Application and Vantri, plus the two sections of the message.
  EXPECT_EQ(f.find("status_menu")->property("count").toInt(), 4);
  auto* header = f.find("status_header");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->property("text").toString(), "Device");
  auto* grid = f.find("status_grid");
  ASSERT_NE(grid, nullptr);
  std::vector<QQuickItem*> cells;
  for (QQuickItem* c : grid->childItems()) {
    // The grid may have children that are not cells, as a Repeater is itself a child item, so
    // cells are picked by name.
    if (c->objectName().startsWith("status_cell_")) cells.push_back(c);
  }
  ASSERT_EQ(cells.size(), 6u);
  // Each row is 12 % of the screen's height.
  for (QQuickItem* c : cells) EXPECT_NEAR(c->height(), 536 * 0.12, 1.0);
}

// The Race Tracks tab: the sub-screen shown for the logger's track storage and automatic detection,
// loads that never count as edits, the single-track choice, the track builder's track, the manual
// targets (switch delay, paste, point editor, GPS), and, over the real link and status pump, a fake
// logger whose GPS fix becomes a target that the configuration write carries.
#include "views/configuration/lgx/track_config_view.h"

#include "views/configuration/config_test_support.h"
#include "status/status_pump.h"
#include "util/log.h"
#include "support/frame_clock.h"
#include "support/live_link.h"
#include "support/log_capture.h"
#include "support/track_catalogue.h"
#include "support/wait.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cmath>

using namespace velquist;
using namespace velquist::config_test;
using namespace std::chrono_literals;

namespace track_config_view_test {

using test::TempTrackCatalogue;

// Exercises the Race Tracks tab through its model, without drawing it. A test builds a tab over a
// temporary catalogue, hands it a configuration that the tab then edits in place, calls the
// screens as their buttons would, and checks the track values, the stale flag and the modified
// count. Delays run on a frame clock moved by hand. The link fixture adds a fake logger and a
// status pump with a second manual clock, so status polling and the tab's own timers advance
// separately.
const long long kConfiguredTrackId = 1451703845;  // the fixture's track, created 2016-01-02T03:04:05Z

// Returned by value, so a test can change its copy without touching another's.
Json rich_sections() { return test::FakeLogger::fixture("config/lgxcfg_rich.logger.json"); }

// The rich logger with its track storage and automatic detection as given.
Json sections_with(int track_storage, int auto_detect) {
  Json s = rich_sections();
  // Zero tracks stands for a logger without a track database, which is what separates the
  // single-track screen from the automatic one.
  s["capabilities"]["db"]["tracks"] = track_storage;
  s["trackCfg"]["autoDetect"] = auto_detect;
  return s;
}

// Holds what the tab depends on and builds the tab on demand. The members are destroyed in reverse
// order, so the spy goes first, then the tab, and the catalogue, the recorded UI and the clock
// outlive both.
class TrackTabTest : public ::testing::Test {
 protected:
  TrackTabTest() {
    // The creation time in seconds since 1970 is 1451703845, equal to kConfiguredTrackId, so the
    // logger's configured track is found in the catalogue as Home Circuit.
    home = catalogue.add(TempTrackCatalogue::venue("home", "Home Circuit", "2016-01-02T03:04:05Z", GeoPoint(45.12, -93.23)));
    other = catalogue.add(TempTrackCatalogue::venue("other", "Other Ring", "2020-05-05T00:00:00Z", GeoPoint(46.0, -94.0)));
  }

  // Replaces the tab and its spy, so the modified count starts again at zero. Without a pump the
  // tab gets no status and therefore no GPS fix.
  TrackConfigView& make(StatusPump* pump = nullptr) {
    ConfigViewKeywords k;
    k.ui = &ui;
    // The factory gives no GeoProvider, so there is no position from this device: the track
    // browser has no current location and the builder starts at the track type.
    tab = std::make_unique<TrackConfigView>(k, pump, nullptr, catalogue.manager.get(),
                                            []() -> std::unique_ptr<GeoProvider> { return nullptr; });
    modified = std::make_unique<Spy>(tab.get(), &BaseConfigView::on_config_modified);
    return *tab;
  }

  test::LogCapture log;
  test::ScopedFrameClock clock;
  RecordingUi ui;
  TempTrackCatalogue catalogue;
  TrackMap home, other;
  std::unique_ptr<TrackConfigView> tab;
  std::unique_ptr<Spy> modified;
};

TEST_F(TrackTabTest, TheScreenFollowsTrackStorageAndAutomaticDetection) {
  // With detection off the custom screen shows whatever the storage. With detection on, storage
  // picks the database screen and its absence the single-track screen.
  struct Case {
    const char* name;
    int storage;
    int auto_detect;
    QString screen;
  } cases[] = {
      {"track storage, detection on", 240, 1, TrackConfigView::AUTOMATIC},
      {"no track storage, detection on", 0, 1, TrackConfigView::SINGLE},
      {"track storage, detection off", 240, 0, TrackConfigView::CUSTOM},
      {"no track storage, detection off", 0, 0, TrackConfigView::CUSTOM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new tab for each case, since the empty screen name is expected only before the first
    // configuration.
    make();
    EXPECT_EQ(tab->current_screen(), "") << "nothing before a configuration";
    LgxConfig config = config_from_sections(sections_with(c.storage, c.auto_detect));
    tab->on_config_updated(config);
    EXPECT_EQ(tab->current_screen(), c.screen);
    EXPECT_EQ(tab->auto_detect(), c.auto_detect == 1);
    EXPECT_EQ(tab->auto_detect_help(), c.auto_detect ? TrackConfigView::AUTO_HELP_ON : TrackConfigView::AUTO_HELP_OFF);
    EXPECT_NE(tab->screen(), nullptr);
    // Well past the 0.3 s delay of the separate switch, so an edit that loading had set off late
    // would show up here.
    clock.advance(2.0);
    EXPECT_FALSE(config.stale());
    EXPECT_EQ(modified->count(), 0);
  }
  // The database screen lists the logger's tracks, the one the catalogue lacks by its id.
  make();
  LgxConfig config = rich_config();
  tab->on_config_updated(config);
  // The logger lists two tracks but the catalogue knows only one of them. The other keeps its row,
  // so it is not silently lost from the list.
  ASSERT_EQ(tab->automatic_screen()->collection()->row_count(), 2);
  EXPECT_EQ(tab->automatic_screen()->collection()->row_name(0), "Home Circuit");
  EXPECT_EQ(tab->automatic_screen()->collection()->row_name(1), "(Unknown Track) 1500000000");
}

TEST_F(TrackTabTest, TheSwitchEditsOnlyALoadedConfigurationAndLoadsAreNoEdits) {
  make();
  // Before a configuration: the screens follow the switch, nothing is stored.
  tab->set_auto_detect(false);
  EXPECT_EQ(tab->current_screen(), TrackConfigView::CUSTOM);
  EXPECT_EQ(modified->count(), 0);

  // This configuration has detection on, so loading it overrides the switch that was turned off
  // before.
  LgxConfig config = rich_config();
  tab->on_config_updated(config);
  EXPECT_TRUE(tab->auto_detect());
  EXPECT_EQ(tab->current_screen(), TrackConfigView::AUTOMATIC);
  EXPECT_FALSE(config.stale());

  // The same call as before the load, but now there is a configuration to change: the value is
  // stored, marked stale and signalled once.
  tab->set_auto_detect(false);
  EXPECT_EQ(config.trackConfig.autoDetect, 0);
  EXPECT_TRUE(config.trackConfig.stale);
  EXPECT_EQ(modified->count(), 1);
  EXPECT_EQ(tab->current_screen(), TrackConfigView::CUSTOM);
  EXPECT_EQ(tab->auto_detect_help(), "Build and customize your own track map");
  // The custom screen's edit button shows the manual editor; its back button returns.
  tab->custom_screen()->show_advanced_editor();
  EXPECT_EQ(tab->current_screen(), TrackConfigView::MANUAL);
  tab->manual_screen()->show_custom_editor();
  EXPECT_EQ(tab->current_screen(), TrackConfigView::CUSTOM);
  tab->custom_screen()->show_advanced_editor();

  // A turn of the separate switch still pending when a configuration is read never reaches it.
  tab->manual_screen()->set_separate(true);
  // Loaded while the turn of the switch still waits for its delay. Were the wait not dropped, it
  // would turn the newly read track into a stage with separate lines.
  LgxConfig fresh = rich_config();
  tab->on_config_updated(fresh);
  // More than three times the 0.3 s delay, so a change still waiting would have landed by now.
  clock.advance(1.0);
  EXPECT_FALSE(fresh.stale());
  EXPECT_FALSE(tab->manual_screen()->separate());
  EXPECT_TRUE(tab->auto_detect());
  EXPECT_EQ(tab->current_screen(), TrackConfigView::AUTOMATIC);
  // Still the one edit from set_auto_detect: neither the cancelled switch nor the second load was
  // counted.
  EXPECT_EQ(modified->count(), 1);
}

TEST_F(TrackTabTest, TheSingleTrackScreenSetsTheChosenTrack) {
  make();
  // No track storage with detection on is the combination that leads to the single-track screen.
  LgxConfig config = config_from_sections(sections_with(0, 1));
  config.trackConfig.track.trackId = 12345;  // not in the catalogue
  tab->on_config_updated(config);
  SingleAutoConfigScreen* single = tab->single_screen();
  ASSERT_NE(single, nullptr);
  EXPECT_FALSE(single->has_track());
  EXPECT_EQ(single->message(), "Waiting to detect track");

  single->open_select_dialog();
  ASSERT_NE(single->select_browser(), nullptr);
  EXPECT_FALSE(single->select_browser()->current_location()) << "no GPS fix";
  // Nothing has been chosen yet, so saving asks for a choice and leaves the dialog open.
  single->save_selection();
  EXPECT_EQ(ui.toasts, QStringList{"Please select a track"});
  ASSERT_NE(single->select_browser(), nullptr) << "the dialog stays";

  // The row is looked up by id, so the test does not depend on how the browser sorts its list.
  const auto listed = single->select_browser()->listed_ids();
  const auto at = std::find(listed.begin(), listed.end(), "other");
  ASSERT_NE(at, listed.end());
  single->select_browser()->press_row(static_cast<int>(at - listed.begin()));
  single->save_selection();
  EXPECT_EQ(single->select_browser(), nullptr);
  // The configuration holds the numeric short id and not the catalogue's text id "other". The
  // start line is copied along with it from the venue.
  EXPECT_EQ(config.trackConfig.track.trackId, other.short_id());
  EXPECT_EQ(config.trackConfig.track.startLine, GeoPoint(46.0, -94.0));
  EXPECT_TRUE(config.trackConfig.stale);
  EXPECT_EQ(modified->count(), 1);
  EXPECT_TRUE(single->has_track());
  EXPECT_EQ(single->message(), "");
  EXPECT_EQ(single->track_row()["name"].toString(), "Other Ring");
  EXPECT_TRUE(log.contains_text("SingleAutoConfigScreen: setting track: Other Ring"));
}

TEST_F(TrackTabTest, TheSingleTrackScreenRefusesATrackWithoutStartFinishAsTheDatabaseEditorDoes) {
  // A start point of 0, 0 counts as not set, which makes this a track without a start/finish line.
  catalogue.add(TempTrackCatalogue::venue("blank", "Blank Field", "2021-01-01T00:00:00Z", GeoPoint(0, 0)));
  make();
  LgxConfig config = config_from_sections(sections_with(0, 1));
  tab->on_config_updated(config);
  // Taken before the refused choice so that the id can be compared with it afterwards.
  const auto configured = config.trackConfig.track.trackId;
  SingleAutoConfigScreen* single = tab->single_screen();
  ASSERT_NE(single, nullptr);
  single->open_select_dialog();
  const auto listed = single->select_browser()->listed_ids();
  const auto at = std::find(listed.begin(), listed.end(), "blank");
  ASSERT_NE(at, listed.end());
  single->select_browser()->press_row(static_cast<int>(at - listed.begin()));
  single->save_selection();
  // Unlike a missing choice, which gives a toast and keeps the dialog, an unusable track gives a
  // popup and closes it.
  ASSERT_EQ(ui.popups.size(), 1u);
  EXPECT_EQ(ui.popups[0].title, "Cannot Add Tracks");
  EXPECT_EQ(ui.popups[0].message, TrackCollectionScreen::CANNOT_ADD_TEXT);
  EXPECT_EQ(config.trackConfig.track.trackId, configured) << "the logger's track stays";
  EXPECT_FALSE(config.stale());
  EXPECT_EQ(modified->count(), 0);
  EXPECT_EQ(single->select_browser(), nullptr) << "closed, as the database editor closes its dialog";
}

TEST_F(TrackTabTest, ATrackBuiltWithTheBuilderJoinsTheCatalogueAndBecomesTheLoggersTrack) {
  make();
  LgxConfig config = config_from_sections(sections_with(240, 0));
  // With no track id at all the screen invites the user to create a track.
  config.trackConfig.track.trackId.reset();
  tab->on_config_updated(config);
  CustomTrackConfigScreen* custom = tab->custom_screen();
  EXPECT_EQ(custom->message(), "Press (+) to create your first track map");

  // CANCEL: the wizard goes and nothing changes.
  custom->open_builder();
  ASSERT_NE(custom->builder(), nullptr);
  EXPECT_EQ(custom->builder()->current_screen(), "track_type") << "no position: straight to the track type";
  custom->close_builder();
  EXPECT_EQ(custom->builder(), nullptr);
  EXPECT_FALSE(config.stale());

  custom->open_builder();
  TrackBuilderView* builder = custom->builder();
  // A point-to-point track has a start and a finish of its own, and is stored as TRACK_TYPE_STAGE
  // below.
  builder->on_track_type_selected(TrackBuilderView::TRACK_TYPE_POINT_POINT);
  TrackMapCreatorScreen* walk = builder->map_creator();
  const GeoPoint start(44.0, -92.0), finish(44.002, -92.0);  // about 220 m apart
  // The walk is fed by hand. Each press takes the position given last, so the start must be
  // located before press_start() and the finish before press_finish().
  walk->on_location(start, false);
  walk->press_start();
  walk->on_location(GeoPoint(44.001, -92.0), false);
  walk->on_location(finish, false);
  walk->press_finish();
  // The first press set the finish line, this second one moves on to the customization screen.
  walk->press_finish();  // "Next >"
  builder->customization()->set_track_name("Parking Lot");
  builder->customization()->finish();

  EXPECT_EQ(custom->builder(), nullptr) << "the dialog closed";
  // With no id set the lookup is made with 0, so the test fails at the next check and does not
  // read an empty optional.
  const auto built = catalogue.manager->find_track_by_short_id(config.trackConfig.track.trackId.value_or(0));
  ASSERT_TRUE(built) << "the track joined the catalogue";
  EXPECT_EQ(built->name, "Parking Lot");
  EXPECT_EQ(config.trackConfig.track.trackType, TRACK_TYPE_STAGE);
  EXPECT_EQ(config.trackConfig.track.startLine, start);
  EXPECT_EQ(config.trackConfig.track.finishLine, finish);
  EXPECT_TRUE(config.trackConfig.stale);
  // Joining the catalogue, the new id and the new lines together count as one edit.
  EXPECT_EQ(modified->count(), 1);
  EXPECT_TRUE(custom->has_track());
  EXPECT_EQ(custom->track_row()["name"].toString(), "Parking Lot");
  // The manual editor shows the same track.
  EXPECT_EQ(tab->manual_screen()->start_row()->latitude_text(), "44");
  EXPECT_EQ(tab->manual_screen()->finish_row()->latitude_text(), "44.002");
}

TEST_F(TrackTabTest, ManualTargetsFollowTheSeparateSwitchAfterItsDelay) {
  make();
  LgxConfig config = config_from_sections(sections_with(240, 0));
  tab->on_config_updated(config);
  tab->custom_screen()->show_advanced_editor();
  ManualTrackConfigScreen* manual = tab->manual_screen();
  EXPECT_FALSE(manual->separate());
  // While start and finish are one line, the start row stands for both and the finish row is a
  // disabled placeholder.
  EXPECT_EQ(manual->start_row()->title(), "Start / Finish");
  EXPECT_EQ(manual->finish_row()->title(), "- - -");
  EXPECT_FALSE(manual->finish_row()->enabled());
  EXPECT_EQ(manual->start_row()->latitude_text(), "45.12");
  EXPECT_EQ(manual->start_row()->longitude_text(), "-93.23");
  // The editor has a fixed set of 19 rows, more than the track has sectors. Indexes start at 0 and
  // titles at 1, so row 18 is Sector 19, and a sector not set, such as row 3, shows 0.
  ASSERT_EQ(manual->sector_count(), 19);
  EXPECT_EQ(manual->sector_row(0)->title(), "Sector 1");
  EXPECT_EQ(manual->sector_row(18)->title(), "Sector 19");
  EXPECT_EQ(manual->sector_row(0)->latitude_text(), "45.123456");
  EXPECT_EQ(manual->sector_row(3)->latitude_text(), "0");

  manual->set_separate(true);
  // 0.29 s is just before the delay ends and the next 0.02 s makes 0.31 s, so the two steps
  // enclose 0.3 s. Until then the configuration and the titles keep their old state.
  clock.advance(0.29);
  EXPECT_FALSE(config.stale());
  EXPECT_EQ(manual->start_row()->title(), "Start / Finish");
  clock.advance(0.02);
  EXPECT_EQ(config.trackConfig.track.trackType, TRACK_TYPE_STAGE);
  EXPECT_TRUE(config.trackConfig.stale);
  EXPECT_EQ(modified->count(), 1);
  // Asked for again after the track type changed, so the checks read the screen the tab has now
  // and not an earlier pointer.
  manual = tab->manual_screen();
  EXPECT_EQ(manual->start_row()->title(), "Start Line");
  EXPECT_EQ(manual->finish_row()->title(), "Finish Line");
  EXPECT_TRUE(manual->finish_row()->enabled());
  EXPECT_TRUE(manual->separate());
}

// What the point editor refuses is told in the log the status screen copies by its length, never by its text:
// a clipboard may hold a password, and a line break in it would start a line of its own.
TEST_F(TrackTabTest, ThePointEditorLogsWhatItRefusesByItsLength) {
  make();
  LgxConfig config = config_from_sections(sections_with(240, 0));
  tab->on_config_updated(config);
  SectorPointView* row = tab->manual_screen()->sector_row(1);
  row->open_editor();
  GeoPointEditor* editor = row->editor();
  ASSERT_NE(editor, nullptr);
  // The 40 characters are 10 before the line break, the break itself and 29 after it. The second
  // half imitates a log line, which would stand on its own if the text were logged as it is.
  QGuiApplication::clipboard()->setText(QStringLiteral("hunter2-pw\n[12:00:00.000] [error] forged"));
  editor->paste();
  auto ring = vlog::recent_lines(1);
  ASSERT_EQ(ring.size(), 1u);
  EXPECT_NE(ring[0].find("GeoPointEditor: error handling paste: not a latitude, longitude pair: a text of 40 characters"),
            std::string::npos)
      << ring[0];
  // Six letters, a line break and three letters make the 10 in the message.
  editor->set_latitude_text(QStringLiteral("s3cret\nlat"));
  // Three characters but five bytes in UTF-8. The expected 3 shows that characters are counted.
  editor->set_longitude_text(QStringLiteral("\u00e4b\u00e7"));
  editor->close();
  ring = vlog::recent_lines(1);
  ASSERT_EQ(ring.size(), 1u);
  EXPECT_NE(ring[0].find("GeoPointEditor: error closing: not a latitude and longitude: texts of 10 and 3 characters"),
            std::string::npos)
      << ring[0];
  // Fragments from both sides of the line breaks are searched for, so a text logged in part would
  // be noticed too.
  for (const std::string& line : vlog::recent_lines(2)) {
    for (const char* typed : {"hunter2", "forged", "s3cret", "\u00e4b"}) EXPECT_EQ(line.find(typed), std::string::npos) << line;
  }
}

TEST_F(TrackTabTest, ThePointEditorTakesOnlyWholeCoordinatesInRange) {
  make();
  LgxConfig config = config_from_sections(sections_with(240, 0));
  tab->on_config_updated(config);
  SectorPointView* row = tab->manual_screen()->sector_row(1);
  row->open_editor();
  GeoPointEditor* editor = row->editor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->latitude_text(), "45.124001");

  // Spaces around the numbers are accepted, but there must be exactly two parts with a comma
  // between them, each a plain decimal number. 1e1 is refused for its form although its value, 10,
  // is in range. Latitude 91 lies beyond 90 and longitude -180.5 beyond -180.
  struct Paste {
    const char* text;
    const char* latitude;  // nullptr: refused
    const char* longitude;
  } pastes[] = {
      {"45.1, -93.2", "45.1", "-93.2"},
      {" -33.5 ,151.25 ", "-33.5", "151.25"},
      {"45.1 -93.2", nullptr, nullptr},
      {"45.1x, -93.2", nullptr, nullptr},
      {"north, west", nullptr, nullptr},
      {"1, 2, 3", nullptr, nullptr},
      {"", nullptr, nullptr},
      {"91, 10", nullptr, nullptr},
      {"10, -180.5", nullptr, nullptr},
      {"1e1, 10", nullptr, nullptr},
  };
  for (const Paste& p : pastes) {
    SCOPED_TRACE(p.text);
    // Known texts to start each case from. A refused paste must leave both alone, even where one
    // half was good, as the latitude in "10, -180.5".
    editor->set_latitude_text("1");
    editor->set_longitude_text("2");
    ui.toasts.clear();
    editor->paste_text(p.text);
    if (p.latitude) {
      EXPECT_EQ(editor->latitude_text(), p.latitude);
      EXPECT_EQ(editor->longitude_text(), p.longitude);
      EXPECT_TRUE(ui.toasts.isEmpty());
    } else {
      EXPECT_EQ(editor->latitude_text(), "1");
      EXPECT_EQ(editor->longitude_text(), "2");
      EXPECT_EQ(ui.toasts, QStringList{"Required format is: Latitude, Longitude\nin NN.NNNNN decimal format"});
    }
  }
  // The paste button reads the clipboard.
  QGuiApplication::clipboard()->setText("12.5, 13.5");
  editor->paste();
  EXPECT_EQ(editor->latitude_text(), "12.5");
  // The editor works on texts of its own, so none of the pastes above has reached the sector.
  EXPECT_EQ(config.trackConfig.track.sectors[1], GeoPoint(45.124001, -93.235002)) << "only closing changes the point";

  // Closing with a latitude that does not read (or lies beyond a pole) leaves the point as it was.
  for (const char* bad : {"abc", "90.5"}) {
    SCOPED_TRACE(bad);
    ui.toasts.clear();
    // The longitude is readable here, so it is the latitude alone that makes the editor refuse the
    // pair.
    editor->set_latitude_text(bad);
    editor->close();
    EXPECT_EQ(config.trackConfig.track.sectors[1], GeoPoint(45.124001, -93.235002));
    EXPECT_EQ(ui.toasts, QStringList{"NN.NNNNN decimal latitude/longitude format required"});
    EXPECT_EQ(row->editor(), nullptr) << "closed either way";
    EXPECT_FALSE(config.stale());
    // Closing removed the editor, so a new one is opened and its pointer fetched. It is filled
    // again from the unchanged point.
    row->open_editor();
    editor = row->editor();
  }
  editor->set_latitude_text("45.2");
  editor->set_longitude_text("-93.3");
  editor->close();
  EXPECT_EQ(config.trackConfig.track.sectors[1], GeoPoint(45.2, -93.3));
  EXPECT_TRUE(config.trackConfig.stale);
  // One edit for the whole test: the pastes and the two refused closings added none.
  EXPECT_EQ(modified->count(), 1);
  EXPECT_EQ(tab->manual_screen()->sector_row(1)->latitude_text(), "45.2");
}

TEST_F(TrackTabTest, WithoutAFixGpsTargetsChangeNothing) {
  make();
  LgxConfig config = config_from_sections(sections_with(240, 0));
  tab->on_config_updated(config);
  SectorPointView* start = tab->manual_screen()->start_row();
  EXPECT_EQ(start->gps_color(), GPS_NOT_LOCKED_COLOR);
  // The row's button and the editor's button reach the same fix by separate calls, so each must
  // refuse and give its own toast.
  start->use_gps_target();
  start->open_editor();
  start->editor()->gps_target();
  EXPECT_EQ(ui.toasts, (QStringList{"No GPS Fix", "No GPS Fix"}));
  // The editor still shows the configured start point, so the missing fix has not overwritten the
  // text with zeros.
  EXPECT_EQ(start->editor()->latitude_text(), "45.12");
  EXPECT_FALSE(config.stale());
  EXPECT_EQ(modified->count(), 0);
}

// ------------------------------------------------------------------------------------------ over the link

// The rich logger on the real link, its status asked once a second by the real pump (on a clock of its
// own, moved on by the waits), with the tab listening.
class TrackTabLinkTest : public TrackTabTest {
 protected:
  TrackTabLinkTest() : link(test::FakeLogger::with_configuration(sections_with(240, 1))) {
    // Set before the link comes up, so the first status the pump receives already says that there
    // is no fix.
    link.fake.logger().set_status(test::FakeLogger::fixture("status/gps_qual_0_no_fix.json")["status"]);
    link.found();
    StatusPumpTimings t;
    t.clock = &pump_clock;
    pump = std::make_unique<StatusPump>(t);
    // Counts the answers that run_until compares with the pauses it has ended.
    pump->add_listener([this](const Json&) { ++answered; });
    make(pump.get());
  }
  ~TrackTabLinkTest() override {
    // The tab goes before the pump it listens to, and the pump before the link it asks. Posted
    // events are run last, while the other members of the fixture still exist.
    tab.reset();
    pump.reset();
    link.api->shutdown_api();
    QCoreApplication::sendPostedEvents();
  }

  // Waits until pred() holds; each pause of the pump between requests ends once every request sent so
  // far has been answered, as a second does with a real logger. Were it ended at once, the pump would
  // ask as fast as the test loops, and a slow receive thread would see its short queue overflow and
  // drop lines, a reply to a command among them.
  bool run_until(const std::function<bool()>& pred, const std::string& what) {
    return test::wait_until(
        [&] {
          // Each pause ended lets the pump send one more request after the first.
          const auto left = pump_clock.time_to_next();
          // Ends a pause when the time left is the full query interval, which marks a wait between
          // requests, and when more answers have come than pauses were ended. After the first
          // answer, 1 > 0 lets one pause end; the next needs a second answer. The tolerance
          // absorbs rounding in the clock's arithmetic.
          if (left && std::abs(*left - StatusPumpTimings{}.STATUS_QUERY_INTERVAL_SEC) < 1e-9 && answered > pauses_ended) {
            // Moves exactly to the time the timer is due, so the pump goes on to its next request
            // and no further.
            pump_clock.advance(*left);
            ++pauses_ended;
          }
          return pred();
        },
        10s, what);
  }

  bool read(LgxConfig& config) {
    bool done = false;
    // A failure sets done as well, so the wait ends at once and does not run to its 10 s limit.
    link.api->getLgxCfg(config, [&](LgxConfig&) { done = true; }, [&](const std::string& e) {
      ADD_FAILURE() << e;
      done = true;
    });
    return test::wait_until([&] { return done; }, 10s, "the configuration read");
  }

  ManualFrameClock pump_clock;  // outlives the pump
  test::LiveLink link;
  int answered = 0;      // status messages the pump handed on
  int pauses_ended = 0;  // pauses between requests that run_until ended
  std::unique_ptr<StatusPump> pump;
};

TEST_F(TrackTabLinkTest, AGpsTargetAndAPastedTargetReachTheLogger) {
  LgxConfig config;
  ASSERT_TRUE(read(config));
  tab->on_config_updated(config);
  EXPECT_EQ(tab->current_screen(), TrackConfigView::AUTOMATIC);
  pump->start(*link.api);
  // A second request shows that the pump goes on after its first pause, and that an answer has
  // come back by then.
  ASSERT_TRUE(run_until([&] { return link.fake.logger().count("getStatus") >= 2; }, "status asked"));
  EXPECT_EQ(tab->gps_sample().gps_qual, 0);

  tab->set_auto_detect(false);
  tab->custom_screen()->show_advanced_editor();
  SectorPointView* start = tab->manual_screen()->start_row();
  start->use_gps_target();
  EXPECT_EQ(ui.toasts.last(), "No GPS Fix");

  // The logger gets a 2D fix: the sample follows, the target buttons turn at their next refresh.
  link.fake.logger().set_status(test::FakeLogger::fixture("status/gps_qual_1_2d.json")["status"]);
  ASSERT_TRUE(run_until([&] { return tab->gps_sample().gps_qual == 1; }, "the fix reported"));
  EXPECT_EQ(tab->gps_sample().latitude, 47.2531);
  EXPECT_EQ(tab->gps_sample().longitude, -122.4412);
  start = tab->manual_screen()->start_row();
  // The sample already has the fix, but the colour follows a poll on the tab's clock, which
  // run_until does not move.
  EXPECT_EQ(start->gps_color(), GPS_NOT_LOCKED_COLOR);
  // Advances the tab's clock alone; the pump keeps its own time.
  clock.advance(TrackTabShared::GPS_STATUS_POLL_INTERVAL);
  EXPECT_EQ(start->gps_color(), GPS_LOCKED_COLOR);
  start->use_gps_target();
  EXPECT_EQ(ui.toasts.last(), "Target updated");
  EXPECT_EQ(config.trackConfig.track.startLine, GeoPoint(47.2531, -122.4412));

  // Index 1 is the second sector, checked as sec[1] below. The first is left alone to show that
  // editing one does not disturb its neighbour.
  SectorPointView* sector = tab->manual_screen()->sector_row(1);
  sector->open_editor();
  sector->editor()->paste_text("45.1, -93.2");
  sector->editor()->close();

  // A broken GPS entry is logged and keeps the last fix.
  link.fake.logger().set_status(Json::parse(R"({"GPS": {"qual": "good", "lat": 1, "lon": 2}})"));
  // The quality is a text where a number is expected, so the entry fails as a whole: its lat and
  // lon, though readable, must not replace the last fix either.
  ASSERT_TRUE(run_until([&] { return log.contains_text("TrackConfigView: Error Updating status: "); }, "broken entry"));
  EXPECT_EQ(tab->gps_sample().gps_qual, 1);
  EXPECT_EQ(tab->gps_sample().latitude, 47.2531);

  bool written = false;
  link.api->writeLgxCfg(config, [&](const Json&) { written = true; }, [&](const std::string& e) { ADD_FAILURE() << e; });
  ASSERT_TRUE(test::wait_until([&] { return written; }, 10s, "the configuration written"));
  std::vector<Json> sets;
  // Picks the track configuration out of all received commands. One is expected, since the switch
  // and both targets belong to the same section and are sent together.
  for (const Json& c : link.fake.logger().received_commands()) {
    if (c.contains("setTrackCfg")) sets.push_back(c["setTrackCfg"]["trackCfg"]);
  }
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0]["autoDetect"], 0);
  // Moving the start line and a sector changes the points but not which track it is, so the id
  // stays.
  EXPECT_EQ(sets[0]["track"]["id"], kConfiguredTrackId);
  EXPECT_EQ(sets[0]["track"]["sf"], Json::parse("[47.2531, -122.4412]"));
  // The untouched first sector is sent with its full six decimals, so the round trip through the
  // tab has not rounded it.
  EXPECT_EQ(sets[0]["track"]["sec"][0], Json::parse("[45.123456, -93.234567]"));
  EXPECT_EQ(sets[0]["track"]["sec"][1], Json::parse("[45.1, -93.2]"));
  EXPECT_EQ(link.fake.logger().count("addTrackDb"), 0) << "the database was not edited";
}

}  // namespace track_config_view_test

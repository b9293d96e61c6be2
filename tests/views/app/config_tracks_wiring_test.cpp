// The Race Tracks tab as the application wires it: the logger's tracks found in the catalogue, the
// catalogues' Update without a cloud address, every track a write counts listed to be removed, and a target
// typed into the point editor.
#include "support/fake_logger.h"
#include "support/ui/app_fixture.h"
#include "support/ui/input.h"
#include "support/ui/render.h"
#include "support/ui/toasts_shown.h"

#include "util/json.h"
#include "views/app/config_wiring.h"
#include "views/app/velquist_app.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace velquist;
using namespace velquist::test;

namespace config_tracks_wiring_test {

using namespace config_wiring;

// The track the logger holds is found in the application's catalogue and listed; the Add dialog offers
// the catalogue too, and Escape closes it.
TEST_F(ConfigWiring, RaceTracksListsTheCatalogueTrackTheLoggerHolds) {
  open_screen(rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_tab("Race Tracks"));
  ASSERT_TRUE(app->frames_until(
      [&] {
        QQuickItem* name = in_tab("Race Tracks", "track_row_name");
        return name && name->property("text").toString().contains("Harrow Ridge Raceway");
      },
      "the logger's track listed by its catalogue name"));
  ASSERT_TRUE(app->click("track_collection_add"));
  QObject* dialog = app->wait_dialog("Add Race Tracks");
  ASSERT_TRUE(dialog);
  auto* content = dialog->property("contentItem").value<QQuickItem*>();
  EXPECT_TRUE(app->frames_until([&] { return find_shown(content, "track_row") != nullptr; }, "catalogue tracks offered"));

  // Escape closes it as it closes every dialog; the tab stays, and the dialog opens again.
  app->press_escape();
  EXPECT_TRUE(app->frames_until([&] { return app->popups().empty(); }, "Add Race Tracks closed by Escape"));
  app->frames(0.5);
  EXPECT_EQ(app->current_screen(), VelquistApp::VIEW_CONFIG);
  EXPECT_TRUE(in_tab("Race Tracks", "track_collection_add"));
  ASSERT_TRUE(app->click("track_collection_add"));
  EXPECT_TRUE(app->wait_dialog("Add Race Tracks"));
}

// "Update" of the race tracks and of the presets, with no cloud address set (as in a build that names
// none), says so, as the login does, rather than blaming the network.
TEST_F(ConfigWiring, UpdateWithoutACloudAddressSaysNoneIsSet) {
  open_screen(rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  const auto text_shown = [&](const QString& text) {
    std::function<bool(QQuickItem*)> walk = [&](QQuickItem* item) {
      if (!item || !item->isVisible()) return false;
      if (item->property("text").toString() == text) return true;
      for (QQuickItem* child : item->childItems()) {
        if (walk(child)) return true;
      }
      return false;
    };
    return app->frames_until([&] { return walk(app->window()->contentItem()); }, "\"" + text.toStdString() + "\" shown");
  };

  ASSERT_TRUE(open_tab("Race Tracks"));
  ASSERT_TRUE(app->click("track_collection_add"));
  ASSERT_TRUE(app->wait_dialog("Add Race Tracks"));
  ASSERT_TRUE(app->click("tracks_update"));
  ASSERT_TRUE(app->wait_dialog("Error Updating"));
  EXPECT_TRUE(text_shown("No cloud address is set: the track list cannot be updated"));
  app->press_escape();
  ASSERT_TRUE(app->frames_until([&] { return app->popups() == std::vector<std::string>{"Add Race Tracks"}; },
                                "the error closed"));
  ASSERT_TRUE(app->click("track_collection_cancel"));
  ASSERT_TRUE(app->wait_no_popups());

  ASSERT_TRUE(open_tab("Scripting"));
  ASSERT_TRUE(app->click_item(in_tab("Scripting", "script_presets")));
  ASSERT_TRUE(app->click_text("Import script preset"));
  ASSERT_TRUE(app->wait_shown("preset_browser"));
  ASSERT_TRUE(app->click("presets_update"));
  ASSERT_TRUE(app->wait_dialog("Error Updating"));
  EXPECT_TRUE(text_shown("No cloud address is set: the presets cannot be updated"));
}

// The logger's database holds two tracks this catalogue lacks, and room for two. A third added here makes
// WRITE refuse the database, counting every entry: the tab lists each entry it counts (those the catalogue
// lacks by their id), a trash button there lowers the count, and what is then written is what is shown.
TEST_F(ConfigWiring, RaceTracksListsEveryTrackTheWriteCountsSoTheUserCanRemoveIt) {
  Json sections = FakeLogger::fixture("config/lgxcfg_rich.logger.json");
  sections["capabilities"]["db"]["tracks"] = 2;
  const std::vector<long long> held{sections["trackDb"]["tracks"][0]["id"], sections["trackDb"]["tracks"][1]["id"]};
  AppFixtureOptions options;
  options.logger.emplace(FakeLogger::with_configuration(sections));
  options.tips_seen = true;
  open_screen(std::move(options));
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_tab("Race Tracks"));
  // The names the tab's rows show, top to bottom.
  const auto shown_names = [&] {
    QStringList names;
    QQuickItem* body = app->shown("config_tab_body_Race Tracks");
    for (QQuickItem* item : body ? shown_items(body, "track_db_item") : std::vector<QQuickItem*>{}) {
      QQuickItem* name = find_shown(item, "track_row_name");
      names << (name ? name->property("text").toString() : QString());
    }
    return names;
  };
  const QString unknown = QStringLiteral("(Unknown Track) %1");
  const QStringList logger_held{unknown.arg(held[0]), unknown.arg(held[1])};
  ASSERT_TRUE(app->frames_until([&] { return shown_names() == logger_held; }, "the logger's tracks listed by their ids"))
      << shown_names().join(", ").toStdString();
  QQuickItem* notice = in_tab("Race Tracks", "track_collection_notice");
  EXPECT_TRUE(!notice || notice->property("text").toString().isEmpty()) << "no empty notice over a database that holds tracks";

  // A catalogue track added through the dialog: three tracks for two places.
  ASSERT_TRUE(app->click("track_collection_add"));
  QObject* dialog = app->wait_dialog("Add Race Tracks");
  ASSERT_TRUE(dialog);
  auto* content = dialog->property("contentItem").value<QQuickItem*>();
  QQuickItem* offered = nullptr;
  ASSERT_TRUE(app->frames_until([&] { return (offered = find_shown(content, "track_row")) != nullptr; }, "a track offered"));
  const QString added = find_shown(offered, "track_row_name")->property("text").toString();
  ASSERT_TRUE(app->click_item(offered));
  ASSERT_TRUE(app->click("track_collection_add_track"));
  ASSERT_TRUE(app->wait_no_popups());
  ASSERT_TRUE(app->frames_until([&] { return shown_names() == logger_held + QStringList{added}; }, "the track added"))
      << shown_names().join(", ").toStdString();
  const long long added_id = app->app().vq_config().trackDb.tracks.at(2).trackId.value_or(0);

  FakeLogger& fake = app->logger()->logger();
  ASSERT_TRUE(click_bar("config_write_button"));
  ASSERT_TRUE(app->wait_dialog("Error Writing"));
  EXPECT_TRUE(dialog_text(*app).contains("Race Tracks holds 3 tracks; this logger stores at most 2. Remove 1 on the "
                                         "Race Tracks tab."))
      << dialog_text(*app).toStdString();
  expect_nothing_written(*app, {"addTrackDb", "flashCfg"});
  app->press_escape();
  ASSERT_TRUE(app->wait_no_popups());
  EXPECT_EQ(shown_names().size(), 3) << "every track the refusal counts is on the tab";
  save_screenshot(app->window()->grabWindow(), "race_tracks_unknown_tracks");

  // The first track the catalogue lacks, removed by its own trash button.
  QQuickItem* first = shown_items(app->shown("config_tab_body_Race Tracks"), "track_db_item").at(0);
  ASSERT_TRUE(app->click_item(find_shown(first, "track_db_remove")));
  ASSERT_TRUE(app->frames_until([&] { return shown_names() == QStringList{logger_held[1], added}; }, "the track removed"))
      << shown_names().join(", ").toStdString();
  ASSERT_TRUE(click_bar("config_write_button"));
  ASSERT_TRUE(app->frames_until([&] { return fake.count("flashCfg") == 1 && !model->writeStale(); }, "written"));
  std::vector<long long> sent;
  for (const Json& command : fake.received_commands()) {
    if (command.contains("addTrackDb")) sent.push_back(command["addTrackDb"]["track"].value("id", 0LL));
  }
  EXPECT_EQ(sent, (std::vector<long long>{held[1], added_id})) << "written as shown";
}

// On a bare C desktop, a latitude and a longitude typed as the point editor's own words ask
// ("NN.NNNNN decimal") are the target once the check button is pressed: no latitude is a thousand, so
// "48.137" is no guess. Before, both were read as unclear thousands and the check button refused them with
// "NN.NNNNN decimal latitude/longitude format required".
TEST_F(ConfigWiring, ThePointEditorTakesACoordinateInTheFormItNames) {
  open_screen(rich_logger());
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(open_tab("Race Tracks"));
  ASSERT_TRUE(app->click_item(wait_in_tab("Race Tracks", "track_auto_detect")));
  ASSERT_TRUE(app->click_item(wait_in_tab("Race Tracks", "custom_track_edit")));
  QQuickItem* start = wait_in_tab("Race Tracks", "track_start_row");
  ASSERT_TRUE(start && app->click_item(find_shown(start, "target_edit")));
  ToastsShown toasts;
  for (const auto& [name, typed] : {std::pair{"point_latitude", "48.137"}, std::pair{"point_longitude", "11,575"}}) {
    QQuickItem* field = app->wait_shown(name);
    ASSERT_TRUE(field && app->click_item(field));
    ASSERT_TRUE(app->frames_until([&] { return field->hasActiveFocus(); }, "the field with the keyboard"));
    QMetaObject::invokeMethod(field, "selectAll");
    type_text(app->window(), typed);
    EXPECT_EQ(field->property("text").toString().toStdString(), typed);
  }
  ASSERT_TRUE(app->click("point_done"));
  ASSERT_TRUE(app->wait_no_popups());
  EXPECT_EQ(app->app().vq_config().trackConfig.track.startLine, GeoPoint(48.137, 11.575));
  EXPECT_FALSE(toasts.contains("NN.NNNNN decimal latitude/longitude format required")) << toasts.join("; ").toStdString();
}

}  // namespace config_tracks_wiring_test

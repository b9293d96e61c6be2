// The logger's track database editor over a real catalogue folder: a row for every entry (those the
// catalogue lacks by their id), adding through the dialog's browser (tracks without a start/finish refused
// as a group), removing by the entry's index, the added ids, and the stale mark and on_modified after every
// processed choice.
#include "widgets/tracks/track_collection_screen.h"

#include "support/log_capture.h"
#include "support/track_catalogue.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <set>

namespace velquist {
namespace track_collection_screen_test {

using test::TempTrackCatalogue;

class TrackCollectionScreenTest : public ::testing::Test {
 protected:
  TrackCollectionScreenTest() {
    ring = catalogue.add(TempTrackCatalogue::venue("ring", "Ring Park", "2015-01-01T00:00:00Z", GeoPoint(45.01, -93.0)));
    alpha = catalogue.add(TempTrackCatalogue::venue("alpha", "Alpha Raceway", "2020-01-01T00:00:00Z", GeoPoint(45.0, -93.02)));
    bare = catalogue.add(TempTrackCatalogue::venue("bare", "Bare Field", "2018-01-01T00:00:00Z", std::nullopt));
    zero = catalogue.add(TempTrackCatalogue::venue("zero", "Zero Point", "2017-01-01T00:00:00Z", GeoPoint(0, 0)));
    editor.set_track_manager(catalogue.manager.get());
  }

  // The dialog's browser with this catalogue track chosen.
  void choose(const std::string& track_id) {
    if (!editor.add_browser()) editor.open_add_dialog();
    const auto listed = editor.add_browser()->listed_ids();
    const auto it = std::find(listed.begin(), listed.end(), track_id);
    ASSERT_NE(it, listed.end()) << track_id;
    editor.add_browser()->press_row(static_cast<int>(it - listed.begin()));
  }

  // What the open dialog's browser offers.
  std::set<std::string> offered() const {
    const auto listed = editor.add_browser()->listed_ids();
    return {listed.begin(), listed.end()};
  }

  static std::vector<long long> ids(const TracksDb& db) {
    std::vector<long long> out;
    for (const auto& t : db.tracks) out.push_back(t.trackId.value_or(-1));
    return out;
  }

  test::LogCapture log;
  TempTrackCatalogue catalogue;
  TrackMap ring, alpha, bare, zero;
  TrackCollectionScreen editor;
};

TEST_F(TrackCollectionScreenTest, ListsEveryEntryThoseTheCatalogueLacksByTheirId) {
  TracksDb db;
  db.tracks.push_back(Track::fromTrackMap(TempTrackCatalogue::venue("gone", "Gone", "2001-01-01T00:00:00Z", GeoPoint(1, 1))));
  db.tracks.push_back(Track::fromTrackMap(alpha));
  db.tracks.emplace_back();  // an entry the logger holds without an id
  db.stale = false;
  editor.on_config_updated(&db);
  // Each entry a write counts against the logger's room has its row, in the database's order.
  ASSERT_EQ(editor.row_count(), 3);
  EXPECT_EQ(editor.notice(), "");
  EXPECT_EQ(editor.row_name(0), "(Unknown Track) 978307200");
  EXPECT_FALSE(editor.row_track(0));
  EXPECT_EQ(editor.row_name(1), "Alpha Raceway");
  ASSERT_TRUE(editor.row_track(1));
  EXPECT_EQ(editor.row_track(1)->name, "Alpha Raceway");
  EXPECT_EQ(editor.row_name(2), "(Unknown Track)");
  const QVariantList rows = editor.rows();
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const QVariantMap row = rows[i].toMap();
    EXPECT_EQ(row["index"].toInt(), i);
    EXPECT_EQ(row["row"].toMap()["name"].toString(), editor.row_name(i));
    EXPECT_FALSE(row["row"].toMap()["selectable"].toBool());
  }
  EXPECT_EQ(rows[1].toMap()["track_id"].toString(), "alpha");
  // No map, flag or length for a track the catalogue lacks.
  const QVariantMap unknown = rows[0].toMap()["row"].toMap();
  EXPECT_EQ(unknown["track_id"].toString(), "");
  EXPECT_TRUE(unknown["track"].toMap().isEmpty());
  EXPECT_EQ(unknown["flag"].toString(), "");
  EXPECT_EQ(unknown["length"].toString(), "");
  EXPECT_FALSE(db.stale) << "showing is no edit";

  // Only an empty database shows the notice.
  TracksDb empty;
  editor.on_config_updated(&empty);
  EXPECT_EQ(editor.row_count(), 0);
  EXPECT_EQ(editor.notice(), "No tracks selected\nPress '+' to select your favorite tracks");
}

TEST_F(TrackCollectionScreenTest, AddingRefusesTracksWithoutStartFinishAndNeverOffersAChoiceTwice) {
  TracksDb db;
  db.tracks.push_back(Track::fromTrackMap(ring));  // read from the logger
  db.stale = false;
  editor.on_config_updated(&db);
  QSignalSpy modified(&editor, &TrackCollectionScreen::on_modified);
  QSignalSpy refused(&editor, &TrackCollectionScreen::on_refused);

  editor.open_add_dialog();
  ASSERT_NE(editor.add_browser(), nullptr);
  EXPECT_FALSE(editor.add_browser()->multi_select());
  EXPECT_FALSE(editor.add_browser()->current_location());
  EXPECT_EQ(offered(), (std::set<std::string>{"alpha", "bare", "zero"})) << "the track the logger holds is not offered";

  // Nothing chosen: the dialog closes without change.
  editor.add_selected();
  EXPECT_FALSE(editor.add_dialog_open());
  EXPECT_EQ(modified.size(), 0);

  choose("alpha");
  editor.add_selected();
  EXPECT_FALSE(editor.add_dialog_open());
  EXPECT_EQ(ids(db), (std::vector<long long>{ring.short_id(), alpha.short_id()}));
  EXPECT_TRUE(db.stale);
  EXPECT_EQ(modified.size(), 1);
  EXPECT_EQ(refused.size(), 0);
  EXPECT_EQ(editor.row_count(), 2);

  // Added, it is held: not offered again; once removed, it is.
  editor.open_add_dialog();
  EXPECT_EQ(offered(), (std::set<std::string>{"bare", "zero"}));
  editor.close_add_dialog();
  editor.remove_track(0);
  EXPECT_EQ(ids(db), (std::vector<long long>{alpha.short_id()}));
  editor.open_add_dialog();
  EXPECT_EQ(offered(), (std::set<std::string>{"ring", "bare", "zero"}));
  editor.close_add_dialog();

  // No start/finish, or one at (0, 0): refused with the message; the choice still counts as processed.
  for (const TrackMap* t : {&bare, &zero}) {
    SCOPED_TRACE(t->name);
    db.stale = false;
    const int before = modified.size();
    choose(*t->track_id);
    editor.add_selected();
    EXPECT_EQ(db.tracks.size(), 1u);
    ASSERT_FALSE(refused.isEmpty());
    EXPECT_EQ(refused.takeLast(), (QVariantList{TrackCollectionScreen::CANNOT_ADD, TrackCollectionScreen::CANNOT_ADD_TEXT}));
    EXPECT_TRUE(db.stale);
    EXPECT_EQ(modified.size(), before + 1);
    EXPECT_FALSE(editor.add_dialog_open());
    EXPECT_TRUE(editor.added_ids().count(*t->track_id));
  }
  // A refused track chosen again in this editor: the dialog closes without change.
  db.stale = false;
  choose("bare");
  editor.add_selected();
  EXPECT_FALSE(editor.add_dialog_open());
  EXPECT_FALSE(db.stale);
  EXPECT_EQ(TrackCollectionScreen::CANNOT_ADD_TEXT,
            "One or more tracks could not be added due to missing start/finish points.\n\n"
            "Please check for track map updates and try again.");
}

TEST_F(TrackCollectionScreenTest, BeforeADatabaseIsLoadedAddingKeepsTheDialogOpen) {
  QSignalSpy modified(&editor, &TrackCollectionScreen::on_modified);
  EXPECT_TRUE(editor.add_enabled());
  choose("alpha");
  editor.add_selected();
  EXPECT_TRUE(editor.add_dialog_open());
  EXPECT_TRUE(editor.added_ids().empty());
  EXPECT_EQ(modified.size(), 0);
  editor.close_add_dialog();
  EXPECT_FALSE(editor.add_dialog_open());
  editor.disableView(true);
  EXPECT_FALSE(editor.add_enabled());
  TracksDb db;
  editor.on_config_updated(&db);
  EXPECT_TRUE(editor.add_enabled()) << "a rebuild enables adding";
}

TEST_F(TrackCollectionScreenTest, RemovingDeletesTheEntryTheRowShows) {
  TracksDb db;
  db.tracks.push_back(Track::fromTrackMap(TempTrackCatalogue::venue("gone", "Gone", "2001-01-01T00:00:00Z", GeoPoint(1, 1))));
  db.tracks.push_back(Track::fromTrackMap(ring));
  db.stale = false;
  editor.on_config_updated(&db);
  choose("alpha");
  editor.add_selected();
  ASSERT_EQ(editor.row_count(), 3);
  ASSERT_EQ(editor.row_index(2), 2);
  db.stale = false;
  QSignalSpy modified(&editor, &TrackCollectionScreen::on_modified);
  const long long gone = TempTrackCatalogue::venue("", "", "2001-01-01T00:00:00Z", {}).short_id();

  editor.remove_track(editor.row_index(2));
  EXPECT_EQ(ids(db), (std::vector<long long>{gone, ring.short_id()}));
  EXPECT_TRUE(db.stale);
  EXPECT_EQ(modified.size(), 1);
  EXPECT_FALSE(editor.added_ids().count("alpha")) << "offered again";
  ASSERT_EQ(editor.row_count(), 2);
  EXPECT_EQ(editor.row_name(1), "Ring Park");

  // The track the catalogue lacks goes by its own row too.
  db.stale = false;
  editor.remove_track(editor.row_index(0));
  EXPECT_EQ(ids(db), (std::vector<long long>{ring.short_id()}));
  EXPECT_TRUE(db.stale);
  EXPECT_EQ(modified.size(), 2);
  ASSERT_EQ(editor.row_count(), 1);
  EXPECT_EQ(editor.row_name(0), "Ring Park");

  // An index the database no longer has: logged, nothing changes.
  db.stale = false;
  editor.remove_track(5);
  EXPECT_EQ(db.tracks.size(), 1u);
  EXPECT_FALSE(db.stale);
  EXPECT_EQ(modified.size(), 2);
  EXPECT_TRUE(log.contains_text("AutomaticTrackConfigScreen: Error removing track from list "));
}

}  // namespace track_collection_screen_test
}  // namespace velquist

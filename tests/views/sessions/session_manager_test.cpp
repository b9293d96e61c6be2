// The session manager's tabs and the session editor without a display, on a real store, real clips made
// by the ffmpeg tool and the test file browser: the list newest first, deleting a session with only its
// own video copies, the import form's file checks, an import with a clip and both offsets, a log that
// does not read, and the editor's transcoding of changed videos only.
#include "views/sessions/session_editor_view.h"
#include "views/sessions/session_manager.h"

#include "video/video_transcoder.h"

#include "support/fake_camera.h"
#include "support/ui/store_screen_test.h"
#include "support/log_capture.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

using namespace velquist;
namespace fs = std::filesystem;

namespace session_manager_test {

using test::fixture_log;

// A 1.5 s clip, made once per build tree.
std::string clip() {
  // The build tree outlives the test run, so later runs find the clip and skip the ffmpeg work.
  const std::string dir = std::string(VELQUIST_BUILD_DIR) + "/test-media";
  fs::create_directories(dir);
  const std::string path = dir + "/session_clip_1500ms.mp4";
  // Only the file's existence is checked, so a clip with other settings needs another file name or
  // the old one is used again.
  if (!fs::exists(path)) {
    // ASSERT cannot be used in a function that returns a value, so a failure is recorded here and
    // the path is returned all the same.
    EXPECT_TRUE(test::make_test_clip(path, 1.5, 25, false)) << "the ffmpeg tool made no clip";
  }
  return path;
}

// The temporary stream closes at the end of the statement, so the file is complete on disk when
// the caller goes on.
void touch(const fs::path& path) { std::ofstream(path) << "x"; }

// Adds ways to move time and events along to the base fixture, which supplies the store, settings,
// clock, toasts and file browser. Work started by a test shows its result only after one of these
// helpers has run, unless the test checks for an immediate effect.
class SessionManagerTest : public test::StoreScreenTest {
 protected:
  // Runs frames and posted calls until the condition holds.
  bool frames_until(const std::function<bool()>& done, const std::string& what, int seconds = 120) {
    // Returns false on a timeout. Tests that cannot go on without the result wrap the call in
    // ASSERT_TRUE; the others let the comparison that follows report what is missing.
    return test::wait_until(
        [&] {
          // The tick comes before the events, so a call posted by this frame is delivered before
          // the condition is asked.
          clock.tick();
          QCoreApplication::processEvents();
          return done();
        },
        std::chrono::seconds(seconds), what);
  }
  void frame() {
    // Events are handled on both sides of the tick: first those already waiting, so that the frame
    // sees their effect, then those the frame itself posted.
    QCoreApplication::processEvents();
    clock.tick();
    QCoreApplication::processEvents();
  }
  std::string videos_dir() { return DataStore::get_session_videos_dir(); }
  std::vector<std::string> row_names(const SessionImportView& view) {
    std::vector<std::string> out;
    for (const auto& row : view.rows()) out.push_back(row.toMap().value("name").toString().toStdString());
    return out;
  }
};

TEST(SessionVideoFiles, OnlyTheSessionsOwnCopiesFollowThePattern) {
  struct Case {
    const char* name;
    bool ours;
  };
  // The id has to match as a whole, so for session 12 a name with 112 is refused although it
  // contains 12. The whole name has to match too, with its case: a leading x, a trailing .part, an
  // upper-case MP4 or a missing height each rule a file out. Deleting a session relies on this, as
  // a loose match would take another session's videos.
  for (const auto& c : std::vector<Case>{{"video_0_12_720p.mp4", true},
                                         {"video_1_12_360p.mp4", true},
                                         {"video_0_112_720p.mp4", false},
                                         {"video_0_12_720p.mp4.part", false},
                                         {"video_0_12_720p.MP4", false},
                                         {"xvideo_0_12_720p.mp4", false},
                                         {"video_0_12.mp4", false},
                                         {"notes_12.txt", false}}) {
    EXPECT_EQ(is_session_video_file(c.name, 12), c.ours) << c.name;
  }
  // Feeds the transcoder's own file name to the check, so the two cannot drift apart unnoticed.
  EXPECT_EQ(is_session_video_file(video::transcoded_video_name(1, 7, 540), 7), true);
}

TEST_F(SessionManagerTest, TheListIsNewestFirstAndADeleteTakesOnlyThatSessionsVideos) {
  {
    SessionImportView empty(settings.get(), &store);
    // The list is read on a frame, not in the constructor, so an empty store first shows as
    // loading.
    EXPECT_EQ(empty.message(), "Loading...");
    frame();
    EXPECT_EQ(empty.message(), "No saved sessions");
  }
  // A is imported before B, so a list with the newest first has to show them in the reverse order.
  const std::int64_t a = store.import_datalog(fixture_log("lapped_a.log"), "Session A", "first notes");
  const std::int64_t b = store.import_datalog(fixture_log("lapped_b.log"), "Session B");
  SessionImportView view(settings.get(), &store);
  frame();
  EXPECT_EQ(view.message(), "");
  ASSERT_EQ(row_names(view), (std::vector<std::string>{"Session B", "Session A"}));
  const QVariantMap row_a = view.rows().at(1).toMap();
  // The expected text is built from the lap count in the store, so the test does not depend on how
  // many laps the log holds.
  EXPECT_EQ(row_a.value("laps").toString().toStdString(), std::to_string(store.get_session_by_id(a)->lap_count) + " laps");
  EXPECT_EQ(row_a.value("notes").toString(), "first notes");
  EXPECT_EQ(row_a.value("date").toString(), "Just now");

  const fs::path videos = videos_dir();
  const std::vector<std::string> ours{video::transcoded_video_name(0, a, 720), video::transcoded_video_name(0, a, 360),
                                      video::transcoded_video_name(1, a, 540)};
  // Each of these is a near miss for the deletion: another session's copy, an id that merely
  // begins with this one (for id 1 the name holds 11), an own name with a suffix, and an unrelated
  // file.
  const std::vector<std::string> kept{video::transcoded_video_name(0, b, 720), "video_0_" + std::to_string(a) + "1_720p.mp4",
                                      video::transcoded_video_name(0, a, 720) + ".tmp", "readme.txt"};
  for (const auto& n : ours) touch(videos / n);
  for (const auto& n : kept) touch(videos / n);

  // Lists instead of flags, so that a signal raised twice would fail the comparison.
  std::vector<std::int64_t> deleted;
  std::vector<bool> finished;
  QObject::connect(&view, &SessionImportView::on_delete, [&](const Session& s) { deleted.push_back(s.session_id); });
  QObject::connect(&view, &SessionImportView::delete_finished, [&](bool ok) { finished.push_back(ok); });
  // Asking for the question deletes nothing; the deletion starts with the call below.
  EXPECT_EQ(view.delete_question(a), "Delete Session A?");
  view.delete_session(a);
  // The screen hears of it at once, before the store is touched.
  EXPECT_EQ(deleted, std::vector<std::int64_t>{a});
  ASSERT_TRUE(frames_until([&] { return !finished.empty(); }, "the deletion"));
  EXPECT_EQ(finished, std::vector<bool>{true});
  // The toast can arrive later than the finished signal, so it gets a wait of its own.
  frames_until([&] { return !toasts.empty(); }, "the toast");
  EXPECT_EQ(toasts, std::vector<std::string>{"Session deleted"});
  // One more frame lets the list reload before its rows are read.
  frame();
  EXPECT_EQ(row_names(view), std::vector<std::string>{"Session B"});
  EXPECT_FALSE(store.get_session_by_id(a));
  for (const auto& n : ours) EXPECT_FALSE(fs::exists(videos / n)) << n;
  for (const auto& n : kept) EXPECT_TRUE(fs::exists(videos / n)) << n;
}

TEST_F(SessionManagerTest, AFailedDeleteSaysSoAndShowsWhatTheStoreHolds) {
  test::LogCapture log;
  const std::int64_t a = store.import_datalog(fixture_log("lapped_a.log"), "Session A");
  SessionImportView view(settings.get(), &store);
  frame();
  std::vector<bool> finished;
  QObject::connect(&view, &SessionImportView::delete_finished, [&](bool ok) { finished.push_back(ok); });
  // Closing the store after the list was shown makes the deletion itself fail, while the row it
  // was asked for is still on the screen.
  store.close();
  view.delete_session(a);
  ASSERT_TRUE(frames_until([&] { return !finished.empty(); }, "the deletion"));
  // The finished signal is raised on failure too, once and with false, so a screen waiting for it
  // is not left hanging.
  EXPECT_EQ(finished, std::vector<bool>{false});
  frames_until([&] { return !toasts.empty(); }, "the toast");
  ASSERT_EQ(toasts.size(), 1u);
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // test; the reason that follows is free to vary.
  EXPECT_EQ(toasts[0].rfind("Could not delete the session", 0), 0u) << toasts[0];
  EXPECT_TRUE(log.contains_text("deleting session"));
  frame();
  EXPECT_EQ(view.message(), "No saved sessions") << "the list shows the closed store";
}

TEST_F(SessionManagerTest, RowActionsRaiseTheirRequestsInOrder) {
  const std::int64_t a = store.import_datalog(fixture_log("lapped_a.log"), "Session A");
  AddStreamView manager(settings.get(), &store, "");
  EXPECT_EQ(manager.initial_tab(), 0);
  EXPECT_EQ(AddStreamView(settings.get(), &store, "import").initial_tab(), 1);
  frame();
  // All signals write into one list, which makes the order between different signals visible as
  // well.
  std::vector<std::string> events;
  QObject::connect(&manager, &AddStreamView::on_add_session, [&](const Session& s) { events.push_back("add " + s.name); });
  QObject::connect(&manager, &AddStreamView::on_edit_session, [&](const Session& s) { events.push_back("edit " + s.name); });
  QObject::connect(&manager, &AddStreamView::on_recalculate_laps, [&](const Session& s) { events.push_back("recalc " + s.name); });
  QObject::connect(&manager, &AddStreamView::on_export_session, [&](const Session& s) { events.push_back("export " + s.name); });
  QObject::connect(&manager, &AddStreamView::on_close, [&] { events.push_back("close"); });
  QObject::connect(manager.sessions(), &SessionImportView::export_chooser_requested,
                   [&](qint64 id) { events.push_back("chooser " + std::to_string(id)); });
  // The requests are raised inside these calls, with no frame in between; only the toast has to be
  // waited for.
  manager.sessions()->select_for_analysis(a);
  manager.sessions()->edit(a);
  manager.sessions()->recalculate_laps(a);
  manager.sessions()->export_session(a);
  manager.sessions()->export_local(a);
  // Selecting and recalculating also close the manager, each after its own request. Editing leaves
  // it open. Exporting first asks only for the chooser, and the export request itself comes from
  // export_local.
  EXPECT_EQ(events, (std::vector<std::string>{"add Session A", "close", "edit Session A", "recalc Session A", "close",
                                              "chooser " + std::to_string(a), "export Session A"}));
  frames_until([&] { return !toasts.empty(); }, "the toast");
  EXPECT_EQ(toasts, std::vector<std::string>{"Session Session A loaded"});
}

TEST_F(SessionManagerTest, TheFormTakesLogAndVideoFilesByExtensionOnly) {
  LogImportWidget form(settings.get(), &store, false);
  struct Case {
    const char* path;
    bool log_taken;
    bool video_taken;
  };
  // Each path is offered to both fields, and only the last extension counts, in either case:
  // RUN.LOG is taken, run.log.txt is not. The files need not exist, since that is checked when the
  // import starts.
  for (const auto& c : std::vector<Case>{{"/data/run.log", true, false},
                                         {"/data/RUN.LOG", true, false},
                                         {"/data/run.log.txt", false, false},
                                         {"/data/run", false, false},
                                         {"/clips/cam.MP4", false, true},
                                         {"/clips/cam.mov", false, false}}) {
    toasts.clear();
    // The form is kept from case to case, so a refused file must leave the earlier choice alone:
    // after run.log.txt the log is still /data/RUN.LOG.
    const auto before_log = form.log_path();
    form.on_log_selected(c.path);
    form.on_video_selected(0, c.path);
    QCoreApplication::processEvents();
    EXPECT_EQ(form.log_path() != before_log && form.log_path() == std::optional<std::string>(c.path), c.log_taken) << c.path;
    EXPECT_EQ(form.video_data().at(0).url == c.path, c.video_taken) << c.path;
    // The log is offered first, so its complaint comes first. A path that fits neither field, such
    // as /data/run, gives both messages.
    std::vector<std::string> expected;
    if (!c.log_taken) expected.push_back("Please select a log file");
    if (!c.video_taken) expected.push_back("Please select a mp4 file");
    frames_until([&] { return toasts.size() >= expected.size(); }, "the toasts");
    EXPECT_EQ(toasts, expected) << c.path;
  }
  // The last accepted files are still in place after the refused ones, and the session name has
  // moved on from run.log to RUN.LOG with the log.
  EXPECT_EQ(form.log_label(), "RUN.LOG");
  EXPECT_EQ(form.session_name(), "RUN.LOG");
  EXPECT_EQ(form.video_labels(), (QVariantList{"cam.MP4", "No video selected"}));
  // The two kinds of file remember their folders separately, and a refused file leaves no trace:
  // the clips were offered as logs too, yet the log folder is still /data.
  EXPECT_EQ(get_import_file_path(settings.get(), "datalog"), "/data");
  EXPECT_EQ(get_import_file_path(settings.get(), "video"), "/clips");

  // The chooser starts in the remembered folder with the log filter; a cancel changes nothing.
  browser.answer = QStringList{};
  form.select_log();
  frames_until([&] { return !browser.calls.empty(); }, "the chooser");
  EXPECT_EQ(browser.calls.back().title, "Select Log");
  EXPECT_EQ(browser.calls.back().path, "/data");
  EXPECT_EQ(browser.calls.back().filters, (QStringList{"*.log", "*.LOG"}));
  EXPECT_EQ(form.log_label(), "RUN.LOG");
  form.select_video(1);
  // The calls add up, so the second one is the video chooser. The answer is still the empty list,
  // which cancels this chooser too.
  frames_until([&] { return browser.calls.size() == 2; }, "the video chooser");
  EXPECT_EQ(browser.calls.back().title, "Select Video");
  EXPECT_EQ(browser.calls.back().filters, QStringList{"*.mp4"});
}

TEST_F(SessionManagerTest, ImportWithoutALogOrWithAMissingOneImportsNothing) {
  LogImportWidget form(settings.get(), &store, false);
  form.start_import();
  // The name passes the extension check, so this attempt gets as far as looking for the file and
  // is refused there.
  form.on_log_selected(dir.filePath("gone.log"));
  form.start_import();
  frames_until([&] { return toasts.size() == 2; }, "the toasts");
  EXPECT_EQ(toasts, (std::vector<std::string>{"Please select a log file",
                                              "Unable to load the selected logfile - ensure it exists"}));
  // A refused start must not leave the form busy, or the user could not pick another log.
  EXPECT_FALSE(form.busy());
  EXPECT_TRUE(store.get_sessions().empty());
}

TEST_F(SessionManagerTest, AnImportWithAClipStoresBothOffsetsAndTheVideoCopies) {
  const std::string video = clip();
  AddStreamView manager(settings.get(), &store, "import");
  // The form belongs to the manager, so this reference is good only while the manager lives.
  LogImportWidget& form = *manager.import_form();
  form.on_log_selected(QString::fromStdString(fixture_log("lapped_a.log")));
  form.on_video_selected(0, QString::fromStdString(video));
  form.set_time_offset(0, 1.5);
  // The second camera gets an offset but no video, which must be stored all the same; a negative
  // offset is allowed.
  form.set_time_offset(1, -0.25);
  // A name of blanks alone counts as empty, and the blanks around the notes are trimmed before
  // they are stored.
  form.set_session_name("   ");
  form.set_notes("  wet track ");
  std::vector<std::string> events;
  std::vector<std::string> statuses;
  // The status texts replace one another, so each is recorded as it appears; the one for the
  // conversion is looked up after the import has ended.
  QObject::connect(&form, &LogImportWidget::progress_changed, [&] { statuses.push_back(form.status_text().toStdString()); });
  QObject::connect(&manager, &AddStreamView::on_connect_stream_start, [&] { events.push_back("start"); });
  std::optional<qint64> completed;
  QObject::connect(&manager, &AddStreamView::on_connect_stream_complete, [&](qint64 id) { completed = id; });
  form.start_import();
  // An empty name becomes the log file's name, shown in the field.
  EXPECT_EQ(form.session_name(), "lapped_a.log");
  // Being busy and the first status are checked before any frame runs, so the form has to set both
  // within start_import().
  EXPECT_TRUE(form.busy());
  EXPECT_EQ(form.status_text(), "Initializing Datastore");
  ASSERT_TRUE(frames_until([&] { return completed.has_value(); }, "the import"));
  EXPECT_EQ(events, std::vector<std::string>{"start"});
  ASSERT_GT(*completed, 0);
  EXPECT_TRUE(form.busy()) << "the form stays disabled";
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Converting videos"), statuses.end());

  const auto session = store.get_session_by_id(*completed);
  ASSERT_TRUE(session);
  EXPECT_EQ(session->name, "lapped_a.log");
  EXPECT_EQ(session->notes, "wet track");
  const VideoLinks links = store.get_video_data(*completed);
  ASSERT_EQ(links.size(), 2u);
  // The link keeps the path of the chosen file, not that of a transcoded copy.
  EXPECT_EQ(links.at(0), (VideoLink{video, 1.5}));
  EXPECT_EQ(links.at(1), (VideoLink{"", -0.25}));
  // One copy per height is made for the camera with a clip, and none for the camera that has only
  // an offset.
  for (int height : {720, 540, 360}) {
    EXPECT_TRUE(fs::exists(fs::path(videos_dir()) / video::transcoded_video_name(0, *completed, height))) << height;
    EXPECT_FALSE(fs::exists(fs::path(videos_dir()) / video::transcoded_video_name(1, *completed, height))) << height;
  }
}

TEST_F(SessionManagerTest, ALogThatDoesNotReadFailsTheImportWithItsReason) {
  test::LogCapture log;
  AddStreamView manager(settings.get(), &store, "import");
  // The extension is right, so the form takes the file and the failure comes only when its
  // contents are read.
  manager.import_form()->on_log_selected(QString::fromStdString(fixture_log("bad_four_fields.log")));
  std::vector<std::pair<std::string, std::string>> failures;
  std::optional<qint64> completed;
  QObject::connect(&manager, &AddStreamView::import_failed, [&](const QString& title, const QString& text) {
    failures.emplace_back(title.toStdString(), text.toStdString());
  });
  QObject::connect(&manager, &AddStreamView::on_connect_stream_complete, [&](qint64 id) { completed = id; });
  manager.import_form()->start_import();
  // Completion is signalled after a failure too, with -1 in place of a session id. The failure has
  // been reported by then, which is why one wait is enough for both.
  ASSERT_TRUE(frames_until([&] { return completed.has_value(); }, "the import"));
  EXPECT_EQ(*completed, -1);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].first, "Import Failed");
  const std::string prefix = "There was a problem importing the datalog. Details:\n\n";
  ASSERT_EQ(failures[0].second.rfind(prefix, 0), 0u);
  EXPECT_GT(failures[0].second.size(), prefix.size()) << "the reason follows";
  // A log that fails to read must not leave a half-made session in the store.
  EXPECT_TRUE(store.get_sessions().empty());
  EXPECT_TRUE(log.contains_text("LogImportWidget: importing"));
}

TEST_F(SessionManagerTest, TheEditorTranscodesOnlyChangedVideos) {
  const std::string video = clip();
  const std::int64_t live = store.import_datalog(fixture_log("lapped_a.log"), "Live");

  // Offsets alone save at once.
  {
    SessionEditorView editor(settings.get(), "Live", "", {}, live);
    editor.set_time_offset(0, 0.5);
    int saves = 0;
    editor.check_transcode_videos([&] { ++saves; });
    // Nothing needs transcoding, so the save callback runs inside the call, without a frame.
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(editor.transcoding());
    // Both cameras are listed although only one was touched; the other gets an empty path and
    // offset 0.
    EXPECT_EQ(editor.video_data(), (VideoLinks{{0, {"", 0.5}}, {1, {"", 0}}}));
  }
  // A video added to a session without links: camera 1's video is transcoded, both cameras are linked.
  {
    SessionEditorView editor(settings.get(), "Live", "", {}, live);
    EXPECT_EQ(editor.video_labels(), (QVariantList{"", ""}));
    editor.on_video_selected(0, QString::fromStdString(video));
    EXPECT_EQ(editor.video_labels(), (QVariantList{QString::fromStdString(fs::path(video).filename().string()), ""}));
    // Choosing a file only marks the camera as changed; the transcoding starts with the call
    // below.
    ASSERT_EQ(editor.changed_videos().size(), 1u);
    int saves = 0;
    editor.check_transcode_videos([&] { ++saves; });
    EXPECT_TRUE(editor.transcoding());
    editor.check_transcode_videos([&] { ++saves; });  // a second SAVE starts nothing
    ASSERT_TRUE(frames_until([&] { return saves > 0; }, "the transcoding"));
    // Two save requests were made, but only the callback of the first one runs, once its
    // transcoding has ended.
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(editor.transcoding());
    EXPECT_EQ(editor.video_data(), (VideoLinks{{0, {video, 0}}, {1, {"", 0}}}));
    EXPECT_TRUE(fs::exists(fs::path(videos_dir()) / video::transcoded_video_name(0, live, 720)));
  }
  // A new video for camera 2 transcodes camera 2 only.
  {
    // Camera 0 starts with the video it is already linked to, so only the newly chosen one for
    // camera 1 becomes a job.
    SessionEditorView editor(settings.get(), "Live", "", {{0, {video, 0}}, {1, {"", 0}}}, live);
    editor.on_video_selected(1, QString::fromStdString(video));
    const auto jobs = editor.changed_videos();
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].camera, 1);
    EXPECT_EQ(jobs[0].session_id, live);
  }
}

TEST_F(SessionManagerTest, AFailedTranscodingKeepsWhatWasTypedAndSavesNothing) {
  const std::int64_t live = store.import_datalog(fixture_log("lapped_a.log"), "Live");
  const std::string broken = dir.filePath("broken.mp4").toStdString();
  // The extension gets the file past the form's check, so it is the transcoding that fails on the
  // contents.
  std::ofstream(broken) << "not a video";
  SessionEditorView editor(settings.get(), "Live", "notes", {}, live);
  editor.set_name("Renamed");
  editor.on_video_selected(0, QString::fromStdString(broken));
  int saves = 0;
  std::vector<std::string> failures;
  QObject::connect(&editor, &SessionEditorView::transcode_failed,
                   [&](const QString& m) { failures.push_back(m.toStdString()); });
  editor.check_transcode_videos([&] { ++saves; });
  ASSERT_TRUE(frames_until([&] { return !failures.empty(); }, "the failure"));
  // The callback is what would save the session, so a failed conversion must never reach it.
  EXPECT_EQ(saves, 0);
  EXPECT_FALSE(editor.transcoding());
  EXPECT_EQ(editor.name(), "Renamed");
  EXPECT_EQ(editor.video_data().at(0).url, broken);
  frames_until([&] { return !toasts.empty(); }, "the toast");
  EXPECT_EQ(toasts, std::vector<std::string>{video::VideoTranscoder::ERROR_TEXT});
  // Saving again is possible.
  editor.check_transcode_videos([&] { ++saves; });
  EXPECT_TRUE(editor.transcoding());
  // Waiting for the second failure shows that a retry really runs, and leaves no job going when
  // the editor is destroyed.
  ASSERT_TRUE(frames_until([&] { return failures.size() == 2; }, "the second failure"));
}

TEST_F(SessionManagerTest, AnEmptyNameIsNoValidUpdate) {
  SessionEditorView editor(settings.get(), "A", "", {}, 1);
  EXPECT_TRUE(editor.valid_session_update());
  editor.set_name("");
  EXPECT_FALSE(editor.valid_session_update());
  SessionEditorView mobile(settings.get(), "A", "", {}, 1, true);
  // The last constructor argument is what switches the camera section off.
  EXPECT_FALSE(mobile.show_cameras());
}

}  // namespace session_manager_test

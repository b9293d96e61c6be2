// Stored sessions changed from the analysis screen, as the application wires it (AppFixture): after
// "Recalculate Laps" a lap reads the rewritten samples, after a session is renamed in its dialog (typed over
// its selected name, Enter) every chart legend carries the new name, and a renamed session keeps its date and its place in the session manager. Opening
// the screen builds no dialog nobody opened.
#include "support/ui/app_fixture.h"
#include "support/ui/input.h"

#include "datastore/caching_analysis_datastore.h"
#include "support/gps_fixture.h"
#include "support/test_paths.h"
#include "views/analysis/analysis_view.h"
#include "views/app/velquist_app.h"
#include "views/sessions/recalculate_laps_view.h"
#include "views/sessions/session_editor_view.h"
#include "views/sessions/session_manager.h"
#include "widgets/gauges/channel_preferences.h"
#include "widgets/gauges/line_chart_gauge.h"

#include <gtest/gtest.h>

#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <fstream>
#include <set>

using namespace velquist;
using namespace velquist::test;

namespace app_sessions_test {

// Two laps and a bit of the test circuit, logged at 10 Hz without lap channels.
std::int64_t import_run(AppFixture& app) {
  const Circuit circuit = make_circuit();
  GpsMotion motion(0, 0);
  motion.hold(1).accelerate(4, 25).cruise_to(2 * circuit.course.length() + 300, 90);
  const auto fixes = sample_run(circuit.course, motion, 10, 0, 90);
  const std::string path = app.user_dir() + "/run.log";
  std::ofstream out(path);
  out.precision(12);
  out << "\"Interval\"|\"ms\"|0|0|10,\"Speed\"|\"kph\"|0|300|10,\"GPSQual\"|\"\"|0|5|10,"
         "\"Latitude\"|\"Degrees\"|-180|180|10,\"Longitude\"|\"Degrees\"|-180|180|10\n";
  for (const auto& f : fixes) {
    out << f.uptime << ',' << f.speed << ',' << f.quality << ',' << f.point.latitude << ',' << f.point.longitude << '\n';
  }
  out.close();
  return app.app().analysis_datastore().import_datalog(path, "run");
}

AnalysisView* analysis_screen(AppFixture& app) {
  return qobject_cast<AnalysisView*>(app.app()._get_main_screen(VelquistApp::VIEW_ANALYSIS));
}

// The name column of every legend row of the line charts built on the analysis screen.
std::set<std::string> legends(QQuickItem* screen) {
  std::set<std::string> out;
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
    if (auto* chart = qobject_cast<LineChartGauge*>(item)) {
      LineChartMarkerValueView* rows = chart->marker_values();
      for (int i = 0; i < rows->rowCount(); ++i) {
        out.insert(rows->data(rows->index(i), LineChartMarkerValueView::NameRole).toString().toStdString());
      }
    }
    for (QQuickItem* child : item->childItems()) walk(child);
  };
  walk(screen);
  return out;
}

// The Interval values of a lap as the analysis screen's store answers them.
std::vector<DataValue> lap_intervals(AppFixture& app, const SourceRef& lap) {
  std::optional<ChannelResults> answer;
  app.app().analysis_datastore().get_channel_data(lap, {"Interval"}, [&](const ChannelResults& r) { answer = r; }, {});
  if (!app.frames_until([&] { return answer.has_value(); }, "the lap's data")) return {};
  const auto* data = answer->find("Interval");
  if (!data || !*data || !(*data)->values) return {};
  return std::vector<DataValue>((*data)->values->begin(), (*data)->values->end());
}

// Whether a legend row names a lap of the session by that name (" Speed 2:Session A").
bool names(const std::set<std::string>& rows, const std::string& session) {
  return std::any_of(rows.begin(), rows.end(), [&](const std::string& row) {
    return row.rfind(" Speed ", 0) == 0 && row.size() > session.size() && row.ends_with(":" + session);
  });
}

TEST(AppSessionsTest, ARenamedSessionIsNamedAfreshInEveryChartLegend) {
  AppFixtureOptions options;
  options.logger = std::nullopt;
  AppFixture app(std::move(options));
  ASSERT_TRUE(app.start());
  const std::int64_t id = app.app().analysis_datastore().import_datalog(
      std::string(VELQUIST_FIXTURES_DIR) + "/datalog/lapped_a.log", "Session A");
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_ANALYSIS));
  AnalysisView* view = analysis_screen(app);
  ASSERT_TRUE(view);
  const auto session = app.app().analysis_datastore().get_session_by_id(id);
  ASSERT_TRUE(session);
  // The screen starts its session list once the store is open; the session added then gets a lap.
  ASSERT_TRUE(app.frames_until([&] { return view->model()->session_list().datastore != nullptr; },
                               "the session list started"));
  view->add_session(*session);  // selects its fastest lap
  ASSERT_TRUE(app.frames_until([&] { return !view->model()->session_list().get_selected_laps().empty(); },
                               "a lap selected"));
  ASSERT_TRUE(app.frames_until([&] { return names(legends(view), "Session A"); }, "the legend with the old name"));
  // The screen's cells are built; the "Customize Channel" dialog they share waits until it is opened.
  EXPECT_FALSE(CustomizeChannelDialog::cached());

  // Renamed as a user does: the dialog opens with the old name selected, what is typed replaces it and
  // Enter saves.
  view->open_edit_session(*session);
  ASSERT_TRUE(view->session_editor());
  ASSERT_TRUE(app.wait_dialog("Edit Session"));
  QQuickItem* field = app.wait_shown("session_name_field");
  ASSERT_TRUE(field);
  EXPECT_TRUE(field->hasActiveFocus());
  type_text(app.window(), "Practice One");
  key_press(app.window(), Qt::Key_Return);
  ASSERT_TRUE(app.wait_no_popups());
  ASSERT_TRUE(app.frames_until([&] { return names(legends(view), "Practice One"); }, "the new name"));
  for (const auto& row : legends(view)) EXPECT_EQ(row.find("Session A"), std::string::npos) << row;
}

// The session manager's rows as (id, name), in the order shown.
std::vector<std::pair<qint64, QString>> manager_rows(SessionImportView* rows) {
  std::vector<std::pair<qint64, QString>> out;
  for (const QVariant& row : rows->rows()) {
    const QVariantMap m = row.toMap();
    out.emplace_back(m.value("session_id").toLongLong(), m.value("name").toString());
  }
  return out;
}

TEST(AppSessionsTest, ASessionEditedFromTheManagerKeepsItsDateAndItsPlace) {
  AppFixtureOptions options;
  options.logger = std::nullopt;
  AppFixture app(std::move(options));
  ASSERT_TRUE(app.start());
  auto& store = app.app().analysis_datastore();
  const std::string log = std::string(VELQUIST_FIXTURES_DIR) + "/datalog/lapped_a.log";
  const std::int64_t older = store.import_datalog(log, "Older");
  const std::int64_t newer = store.import_datalog(log, "Newer");
  const double recorded = store.get_session_by_id(older)->date;
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_ANALYSIS));
  AnalysisView* view = analysis_screen(app);
  ASSERT_TRUE(view);
  ASSERT_TRUE(app.frames_until([&] { return view->model()->session_list().datastore != nullptr; },
                               "the session list started"));
  view->open_session_manager();
  ASSERT_TRUE(view->session_manager());
  SessionImportView* rows = view->session_manager()->sessions();
  ASSERT_TRUE(app.frames_until([&] { return manager_rows(rows).size() == 2; }, "the two sessions listed"));
  ASSERT_EQ(manager_rows(rows)[0].first, newer);

  rows->edit(older);
  ASSERT_TRUE(view->session_editor());
  view->session_editor()->set_name("Older, renamed");
  ASSERT_TRUE(view->save_session_edit());
  ASSERT_TRUE(app.frames_until(
      [&] {
        const auto now = manager_rows(rows);
        return std::any_of(now.begin(), now.end(), [](const auto& r) { return r.second == "Older, renamed"; });
      },
      "the renamed session listed"));
  const auto after = manager_rows(rows);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].first, newer) << "the list did not reorder";
  EXPECT_EQ(after[1].first, older);
  EXPECT_EQ(store.get_session_by_id(older)->date, recorded) << "the date stays when the session was recorded";
}

TEST(AppSessionsTest, AfterRecalculateLapsALapReadsTheRewrittenSamples) {
  AppFixtureOptions options;
  options.logger = std::nullopt;
  AppFixture app(std::move(options));
  ASSERT_TRUE(app.start());
  const std::int64_t id = import_run(app);
  ASSERT_TRUE(app.nav(VelquistApp::VIEW_ANALYSIS));
  AnalysisView* view = analysis_screen(app);
  ASSERT_TRUE(view);
  const auto session = app.app().analysis_datastore().get_session_by_id(id);
  ASSERT_TRUE(session);
  // Without laps, lap 1 is the whole run; the store keeps what it read.
  const auto before = lap_intervals(app, SourceRef(1, id));
  ASSERT_GT(before.size(), 100u);

  view->open_recalculate_laps(*session);
  RecalculateLapsView* recalc = view->recalculate_view();
  ASSERT_TRUE(recalc);
  std::optional<bool> done;
  QObject::connect(recalc, &RecalculateLapsView::on_complete, [&](bool ok) { done = ok; });
  // The dialog enters its custom start/finish tab: the start at the run's first fix.
  ASSERT_TRUE(app.frames_until([&] { return recalc->selected_track().has_value(); }, "the custom track"));
  ASSERT_TRUE(view->start_recalculation());
  ASSERT_TRUE(app.frames_until([&] { return done.has_value(); }, "the recalculation"));
  ASSERT_TRUE(*done);
  view->close_recalculation();

  const auto after = lap_intervals(app, SourceRef(1, id));
  const auto stored = app.app().analysis_datastore().query({id}, {"Interval", "CurrentLap"}).fetch_columns();
  std::vector<DataValue> lap_one;
  for (std::size_t i = 0; i < stored.at("CurrentLap").size(); ++i) {
    if (stored.at("CurrentLap")[i] == DataValue(1.0)) lap_one.push_back(stored.at("Interval")[i]);
  }
  ASSERT_FALSE(lap_one.empty());
  EXPECT_LT(lap_one.size(), before.size());
  EXPECT_EQ(after, lap_one);
}

}  // namespace app_sessions_test

#pragma once
// The logic of the "Recalculate Laps" dialog for one stored session: the session's GPS trace is read,
// a known track near it ("Select Track", offered only when the catalogue has one) or start and finish
// points picked on the trace ("Custom Start/Finish") become the track, and the recalculation runs with its
// progress ("Recalculation"). Every dialog starts with a new, empty custom track. GUI thread only.
#include "data/datastore_lap_timer.h"
#include "racecalc/geo/geo_point.h"
#include "racecalc/track/track_map.h"
#include "widgets/tracks/track_map_view.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velquist {

class DataStore;
class FrameClock;
class TrackManager;

class RecalculateLapsView : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the analysis screen")
  Q_PROPERTY(bool initialized READ initialized NOTIFY changed)
  Q_PROPERTY(QStringList tabs READ tabs NOTIFY changed)
  Q_PROPERTY(QString current_tab READ current_tab NOTIFY changed)
  Q_PROPERTY(int point_count READ point_count NOTIFY changed)
  Q_PROPERTY(bool finish_enabled READ finish_enabled NOTIFY changed)
  Q_PROPERTY(QString start_label READ start_label NOTIFY changed)
  Q_PROPERTY(QString progress_message READ progress_message NOTIFY progress_changed)
  Q_PROPERTY(QString progress_value READ progress_value_text NOTIFY progress_changed)
  // The "Select Track" tab's rows: [{track_id, name}].
  Q_PROPERTY(QVariantList nearby_track_rows READ nearby_track_rows NOTIFY changed)

 public:
  static constexpr double CUSTOM_ENTER_DELAY = 0.1;
  static inline const QString TRACK_SELECTOR = QStringLiteral("track_selector");
  static inline const QString CUSTOM_STARTFINISH = QStringLiteral("custom_startfinish");
  static inline const QString RECALCULATION_PROGRESS = QStringLiteral("recalculation_progress");

  using Toast = std::function<void(const QString&)>;
  // The clock defaults to the application's frame clock; building starts on its next frame.
  RecalculateLapsView(std::int64_t session_id, DataStore& store, const TrackManager* tracks, Toast toast,
                      FrameClock* clock = nullptr, QObject* parent = nullptr);
  ~RecalculateLapsView() override;

  bool initialized() const { return initialized_; }
  QStringList tabs() const { return tabs_; }
  QString current_tab() const { return current_tab_; }
  const std::vector<GeoPoint>& points() const { return points_; }
  int point_count() const { return static_cast<int>(points_.size()); }
  std::optional<GeoPoint> mid_point() const { return mid_point_; }
  // The tracks the "Select Track" tab offers (near the middle of the trace).
  const std::vector<TrackMap>& nearby_tracks() const { return nearby_; }
  QVariantList nearby_track_rows() const;
  const std::optional<TrackMap>& selected_track() const { return selected_track_; }
  const TrackMap& custom_track() const { return custom_track_; }
  bool finish_enabled() const { return finish_enabled_; }
  QString start_label() const { return finish_enabled_ ? QStringLiteral("Start") : QStringLiteral("Start/Finish"); }
  QString progress_message() const { return progress_message_; }
  std::optional<int> progress_value() const { return progress_value_; }
  QString progress_value_text() const { return progress_value_ ? QString::number(*progress_value_) : QString(); }
  std::optional<GeoPoint> progress_point() const { return progress_point_; }

  // Switches to a tab (its on_enter runs on every switch).
  Q_INVOKABLE void enter_tab(const QString& key);
  // "Select Track": the selection changed (track ids of the catalogue).
  Q_INVOKABLE void select_tracks(const QStringList& track_ids);
  // "Custom Start/Finish": the sliders (a point index) and the finish check box.
  Q_INVOKABLE void set_start_index(double value);
  Q_INVOKABLE void set_finish_enabled(bool on);
  Q_INVOKABLE void set_finish_index(double value);

  // The maps of the "Custom Start/Finish" and "Recalculation" tabs, which this view draws on: the trace
  // ("points", white) with the "start" (green) and "finish" (red) marks, and the chosen track with the
  // position of the recalculation ("dot", white). None detaches; a map attached late is drawn at once.
  Q_INVOKABLE void set_custom_map(velquist::RaceTrackView* map);
  Q_INVOKABLE void set_progress_map(velquist::RaceTrackView* map);

  // Starts the recalculation against the selected track; false (with a toast) without one.
  Q_INVOKABLE bool recalculate();
  // Asks a running recalculation to stop; it reports nothing more.
  Q_INVOKABLE void cancel();

 signals:
  void changed();
  void progress_changed();
  void on_complete(bool success);

 private:
  void build();
  void on_points(const DatastoreLapTimer::Points& raw);
  void on_custom_enter();
  void select_custom();
  void set_finish_point(std::optional<GeoPoint> point);
  void draw_custom_map();
  void draw_progress_map();

  std::int64_t session_id_;
  DataStore& store_;
  const TrackManager* tracks_;
  Toast toast_;
  FrameClock* clock_;
  std::unique_ptr<DatastoreLapTimer> laptimer_;
  bool initialized_ = false;
  QStringList tabs_;
  QString current_tab_;
  std::vector<GeoPoint> points_;
  std::optional<GeoPoint> mid_point_;
  std::vector<TrackMap> nearby_;
  std::optional<TrackMap> selected_track_;
  TrackMap custom_track_;
  bool selector_entered_ = false;
  bool custom_ready_ = false;
  bool finish_enabled_ = false;
  QString progress_message_;
  std::optional<int> progress_value_;
  std::optional<GeoPoint> progress_point_;
  QPointer<RaceTrackView> custom_map_;
  QPointer<RaceTrackView> progress_map_;
  bool dot_shown_ = false;
  Lifeline life_;
};

}  // namespace velquist

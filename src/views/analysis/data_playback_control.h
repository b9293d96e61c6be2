#pragma once
// Stand-in for the lap playback bar until the issue "Video gauge, lap playback, gauge settings tabs…"
// replaces it with the real control (play, speeds, seek slider, elapsed-time label). It already keeps the
// interface the analysis screen calls: the laps' ElapsedTime values, pause and rewind, a cursor reported
// by a page, and the two outputs the screen listens to (the laps' current indexes and the play state).
// It shows a thin bar naming what is missing. GUI thread only.
#include "data/source_ref.h"

#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velquist {

class DataPlaybackControl : public QQuickItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(DataPlaybackControlBase)
  Q_PROPERTY(int layout_mode READ layout_mode NOTIFY layout_modeChanged)
  Q_PROPERTY(QString play_state READ qml_play_state NOTIFY play_stateChanged)
  Q_PROPERTY(int lap_count READ lap_count NOTIFY laps_changed)

 public:
  using LapIndexes = std::vector<std::pair<SourceRef, std::optional<long long>>>;
  static constexpr double NARROW_WIDTH_DP = 500;

  explicit DataPlaybackControl(QQuickItem* parent = nullptr);

  // 0 while the window is at least 500 dp wide, else 1.
  int layout_mode() const { return layout_mode_; }
  // "play" or "pause".
  const std::string& play_state() const { return state_; }
  // Each selected lap's ElapsedTime values (minutes, ascending) by the lap's text form; rewinds.
  void set_laps_elapsed_times(const std::map<std::string, std::vector<double>>& laps);
  const std::map<std::string, std::vector<double>>& laps_elapsed_times() const { return laps_; }
  int lap_count() const { return static_cast<int>(laps_.size()); }
  Q_INVOKABLE void pause();
  // Back to the start (index 0 of every lap).
  Q_INVOKABLE void reset();
  // A cursor moved by the user on a page.
  void update_playback_progress(const SourceRef& lap, std::optional<long long> index);

  // The outputs the screen listens to.
  std::function<void(const LapIndexes&)> on_current_laps_indexes = [](const LapIndexes&) {};
  std::function<void(const std::string&)> on_state = [](const std::string&) {};

 signals:
  void layout_modeChanged();
  void play_stateChanged();
  void laps_changed();

 protected:
  void geometryChange(const QRectF& now, const QRectF& before) override;

 private:
  QString qml_play_state() const { return QString::fromStdString(state_); }
  void set_state(const std::string& state);

  std::map<std::string, std::vector<double>> laps_;
  std::string state_ = "pause";
  int layout_mode_ = 0;
};

}  // namespace velquist

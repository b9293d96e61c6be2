#pragma once
// The lap playback bar of the analysis screen: plays the selected laps in real time or faster on the
// frame clock, turning one playback time (minutes from the start of the longest lap, the time base) into
// one sample index per lap, which the screen hands to its pages as cursor positions, and into the one
// cursor moment on the laps' time axis that its label and every time chart show alike. A cursor the user
// moves on a chart moves the bar back to that moment. GUI thread only.
#include "channel/source_ref.h"
#include "util/frame_clock.h"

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
  // `visible` and `state` belong to the item itself; the bar's own are named apart.
  Q_PROPERTY(bool bar_visible READ bar_visible WRITE set_bar_visible NOTIFY bar_visibleChanged)
  Q_PROPERTY(QString play_state READ qml_play_state NOTIFY play_stateChanged)
  Q_PROPERTY(bool auto_restart READ auto_restart WRITE set_auto_restart NOTIFY auto_restartChanged)
  Q_PROPERTY(QString elapsed_time_display READ qml_elapsed_time_display NOTIFY elapsed_time_displayChanged)
  Q_PROPERTY(QString playback_speed READ qml_playback_speed NOTIFY playback_speedChanged)
  Q_PROPERTY(double playback_progress READ playback_progress NOTIFY playback_progressChanged)
  Q_PROPERTY(bool ready READ ready NOTIFY laps_changed)
  Q_PROPERTY(int lap_count READ lap_count NOTIFY laps_changed)
  // The family of the 3x button's font (its fast-forward glyph carries the 3x mark); the icon font's
  // family when that font cannot be read.
  Q_PROPERTY(QString fast_forward_3x_font READ fast_forward_3x_font CONSTANT)

 public:
  using LapIndexes = std::vector<std::pair<SourceRef, std::optional<long long>>>;
  static constexpr double NARROW_WIDTH_DP = 500;
  // Cursors reported by gauges are ignored this long after the user acted on the bar.
  static constexpr double USER_INTERACTION_DELAY = 1.0;
  static constexpr double TICK_PERIOD = 1.0 / 60.0;
  static constexpr const char* FAST_FORWARD_3X_FONT = "tavrin/resources/fonts/fast_forward_3x.ttf";

  explicit DataPlaybackControl(QQuickItem* parent = nullptr);
  ~DataPlaybackControl() override;

  // 0 while the bar is at least 500 dp wide, else 1.
  int layout_mode() const { return layout_mode_; }
  bool bar_visible() const { return bar_visible_; }
  void set_bar_visible(bool visible);
  // "play" or "pause".
  const std::string& play_state() const { return state_; }
  bool auto_restart() const { return auto_restart_; }
  void set_auto_restart(bool on);
  const QString& elapsed_time_display() const { return elapsed_time_display_; }
  // "1x", "2x" or "3x".
  const std::string& playback_speed() const { return speed_; }
  double playback_progress() const { return progress_; }
  // Minutes from the start of the time-base lap.
  double playback_time() const { return playback_time_; }
  // The moment the label shows, on the laps' time axis (minutes since the line), which the charts show too.
  double cursor_time() const { return cursor_time_; }

  // Each selected lap's ElapsedTime values (minutes, ascending) by the lap's text form; rewinds.
  void set_laps_elapsed_times(const std::map<std::string, std::vector<double>>& laps);
  const std::map<std::string, std::vector<double>>& laps_elapsed_times() const { return laps_; }
  int lap_count() const { return static_cast<int>(laps_.size()); }
  // Each lap's sample index at the playback time (one past the last sample beyond a lap's end,
  // NO_SAMPLE_INDEX before the first sample of a lap recorded from after its line).
  const std::map<std::string, std::optional<long long>>& current_laps_indexes() const { return indexes_; }
  // The longest lap's text form, when there is one.
  const std::optional<std::string>& time_base() const { return time_base_; }
  // The time base exists and spans more than 0: until then every control does nothing.
  bool ready() const;
  static QString fast_forward_3x_font();

  Q_INVOKABLE void start();
  Q_INVOKABLE void pause();
  // Pauses and returns every lap to the start of the time base: its first sample, or NO_SAMPLE_INDEX for a
  // lap recorded from after its line.
  Q_INVOKABLE void reset();
  Q_INVOKABLE void fast_forward_2x() { toggle_speed("2x"); }
  Q_INVOKABLE void fast_forward_3x() { toggle_speed("3x"); }
  // Moves to a time (minutes) or, without one, to a progress (0 to 1). Pauses.
  void seek(std::optional<double> elapsed_time, std::optional<double> progress = std::nullopt);
  Q_INVOKABLE void seek_progress(double progress) { seek(std::nullopt, progress); }
  // A cursor a gauge reported: pauses, and moves the bar to the moment a chart gives with it (on either
  // axis, whatever the lap), else, on the time-base lap, to that sample's; answers the moment it moved to,
  // none when it did not.
  std::optional<double> update_playback_progress(const SourceRef& lap, std::optional<long long> index,
                                                 std::optional<double> time = std::nullopt);
  // Tells every lap's index and the moment again, unchanged (the pages took their laps afresh).
  void announce_again();

  // The outputs the screen listens to: every lap's index after each move, then the moment of the move,
  // and the play state.
  std::function<void(const LapIndexes&)> on_current_laps_indexes = [](const LapIndexes&) {};
  std::function<void(double)> on_cursor_time = [](double) {};
  std::function<void(const std::string&)> on_state = [](const std::string&) {};
  // Raised once each time playback reaches the end of the time base.
  std::function<void()> on_end_of_data_playback = [] {};

 signals:
  void layout_modeChanged();
  void bar_visibleChanged();
  void play_stateChanged();
  void auto_restartChanged();
  void elapsed_time_displayChanged();
  void playback_speedChanged();
  void playback_progressChanged();
  void laps_changed();

 protected:
  void geometryChange(const QRectF& now, const QRectF& before) override;

 private:
  QString qml_play_state() const { return QString::fromStdString(state_); }
  QString qml_elapsed_time_display() const { return elapsed_time_display_; }
  QString qml_playback_speed() const { return QString::fromStdString(speed_); }
  void set_state(const std::string& state);
  void set_speed(const std::string& speed);
  void set_progress(double progress);
  void set_label(const QString& text);
  void toggle_speed(const std::string& speed);
  void tick(double dt);
  // Moves every lap to time t; a seek by progress passes that progress.
  void update_outputs(double t, std::optional<double> progress);
  // Every lap's index at the moment (on the laps' time axis).
  void place_laps(double moment);
  void set_cursor_time(double moment);
  void announce_indexes();
  void announce_end();
  double span() const { return ready() ? base_max_ - base_min_ : 0; }
  double speed_factor() const;

  std::map<std::string, std::vector<double>> laps_;
  std::map<std::string, std::optional<long long>> indexes_;
  std::optional<std::string> time_base_;
  double base_min_ = 0;
  double base_max_ = 0;
  double playback_time_ = 0;
  double cursor_time_ = 0;
  double last_user_action_ = 0;
  bool restarting_ = false;
  // Set when the end was announced, until the bar leaves the end: one announcement per end.
  bool end_announced_ = false;
  ClockEventPtr tick_event_;

  std::string state_ = "pause";
  std::string speed_ = "1x";
  bool bar_visible_ = true;
  bool auto_restart_ = true;
  QString elapsed_time_display_ = QStringLiteral("0:00.00");
  double progress_ = 0;
  int layout_mode_ = 0;
};

}  // namespace velquist

#include "views/analysis/data_playback_control.h"

#include "channel/lap_time_axis.h"
#include "theme/metrics.h"
#include "uix/md_icons.h"
#include "uix/texture/gauge_pictures.h"
#include "util/log.h"
#include "util/viewutils.h"

#include <algorithm>
#include <charconv>

namespace velquist {

namespace {
// A lap's reference from its text form "<lap>_<session>".
std::optional<SourceRef> lap_of(const std::string& text) {
  const auto sep = text.find('_');
  if (sep == std::string::npos) return std::nullopt;
  long long lap = 0, session = 0;
  const char* end = text.data() + text.size();
  if (std::from_chars(text.data(), text.data() + sep, lap).ec != std::errc{}) return std::nullopt;
  const std::string rest = text.substr(sep + 1);
  if (rest == SourceRef::LIVE_SESSION) return SourceRef(lap, SourceRef::LIVE_SESSION);
  auto [p, ec] = std::from_chars(text.data() + sep + 1, end, session);
  if (ec != std::errc{} || p != end) return std::nullopt;
  return SourceRef(lap, session);
}
}  // namespace

DataPlaybackControl::DataPlaybackControl(QQuickItem* parent) : QQuickItem(parent) {
  last_user_action_ = frame_clock().now();
}

DataPlaybackControl::~DataPlaybackControl() {
  if (tick_event_) tick_event_->cancel();
}

QString DataPlaybackControl::fast_forward_3x_font() {
  return gauge_font_family(QString::fromLatin1(FAST_FORWARD_3X_FONT), "DataPlaybackControl", MdIcons::family());
}

bool DataPlaybackControl::ready() const {
  if (!time_base_) return false;
  auto it = laps_.find(*time_base_);
  return it != laps_.end() && !it->second.empty() && base_max_ - base_min_ > 0;
}

double DataPlaybackControl::speed_factor() const {
  if (speed_ == "2x") return 2;
  if (speed_ == "3x") return 3;
  return 1;
}

void DataPlaybackControl::set_laps_elapsed_times(const std::map<std::string, std::vector<double>>& laps) {
  if (laps == laps_) return;
  laps_ = laps;
  // The longest lap is the time base; on a tie the first stays, and a lap ending at 0 never wins.
  time_base_.reset();
  base_min_ = base_max_ = 0;
  double longest = 0;
  for (const auto& [key, times] : laps_) {
    if (times.empty()) continue;
    const double last = *std::max_element(times.begin(), times.end());
    if (last > 0 && (!time_base_ || last > longest)) {
      time_base_ = key;
      longest = last;
    }
  }
  if (time_base_) {
    // The laps' own times are the time base the charts draw on: playback starts where the earliest lap
    // does (a lap recorded from 11 s into it joins at 11 s, as its line on a chart does).
    base_min_ = laps_.at(*time_base_).front();
    for (const auto& [key, times] : laps_) {
      if (!times.empty()) base_min_ = std::min(base_min_, times.front());
    }
    base_max_ = longest;
  }
  // Deselected laps leave the outputs; new ones join them at their first sample.
  std::map<std::string, std::optional<long long>> indexes;
  for (const auto& [key, times] : laps_) indexes[key] = std::nullopt;
  indexes_ = std::move(indexes);
  emit laps_changed();
  reset();
}

void DataPlaybackControl::start() {
  if (!ready()) return;
  if (state_ == "pause") {
    set_state("play");
    if (tick_event_) tick_event_->cancel();
    tick_event_ = frame_clock().schedule_interval([this](double dt) { tick(dt); }, TICK_PERIOD);
    last_user_action_ = frame_clock().now();
  }
  restarting_ = false;
}

void DataPlaybackControl::pause() {
  if (state_ != "play") return;
  if (!restarting_) set_speed("1x");
  if (tick_event_) tick_event_->cancel();
  tick_event_.reset();
  set_state("pause");
}

void DataPlaybackControl::toggle_speed(const std::string& speed) {
  if (!ready()) return;
  if (speed_ != speed) {
    set_speed(speed);
    start();
  } else {
    set_speed("1x");
  }
}

void DataPlaybackControl::tick(double dt) {
  if (!ready()) {
    pause();
    reset();
    return;
  }
  if (progress_ >= 1) {
    announce_end();
    restarting_ = auto_restart_;
    reset();
    if (restarting_) start();
    return;
  }
  playback_time_ += dt / 60.0 * speed_factor();
  update_outputs(playback_time_, std::nullopt);
}

void DataPlaybackControl::place_laps(double moment) {
  for (const auto& [key, times] : laps_) {
    const auto pos = static_cast<long long>(sample_at(times, moment));
    if (before_first_sample(times, moment)) {
      // A lap recorded from after its line has no sample yet: not its first sample, from a later moment.
      indexes_[key] = NO_SAMPLE_INDEX;
    } else if (key == *time_base_ && pos >= static_cast<long long>(times.size())) {
      indexes_[key] = std::nullopt;
    } else {
      // Beyond a shorter lap's end: one past its last sample, which the cells ignore.
      indexes_[key] = pos;
    }
  }
}

void DataPlaybackControl::set_cursor_time(double moment) {
  cursor_time_ = moment;
  set_label(format_cursor_time(moment));
}

void DataPlaybackControl::update_outputs(double t, std::optional<double> progress) {
  const auto& base = laps_.at(*time_base_);
  const double target = base_min_ + t;
  place_laps(target);
  // The moment is the time base's sample at the playback time, where a time chart's cursor on it stands.
  double moment = target;
  const std::size_t pos = sample_at(base, target);
  if (!before_first_sample(base, target) && pos < base.size()) moment = base[pos];
  playback_time_ = t;
  set_progress(progress ? *progress : std::clamp(t / span(), 0.0, 1.0));
  set_cursor_time(moment);
  announce_indexes();
  on_cursor_time(cursor_time_);
  if (progress_ >= 1) announce_end();
}

void DataPlaybackControl::announce_again() {
  if (!ready()) return;
  place_laps(cursor_time_);
  announce_indexes();
  on_cursor_time(cursor_time_);
}

void DataPlaybackControl::announce_indexes() {
  LapIndexes out;
  out.reserve(indexes_.size());
  for (const auto& [key, index] : indexes_) {
    if (auto ref = lap_of(key)) out.emplace_back(*ref, index);
  }
  on_current_laps_indexes(out);
}

void DataPlaybackControl::announce_end() {
  if (end_announced_) return;
  end_announced_ = true;
  on_end_of_data_playback();
}

void DataPlaybackControl::seek(std::optional<double> elapsed_time, std::optional<double> progress) {
  if (!elapsed_time && !progress) {
    vlog::error("DataPlaybackControl: At least one of the arguments 'elapsed_time' or 'progress' must be provided.");
    return;
  }
  if (!ready()) return;
  pause();
  if (elapsed_time) {
    update_outputs(*elapsed_time, std::nullopt);
  } else {
    const double p = std::clamp(*progress, 0.0, 1.0);
    update_outputs(p * span(), p);
  }
}

void DataPlaybackControl::reset() {
  pause();
  // Every lap at the start of the time base, one moment for all: a lap recorded from after its line has
  // no sample there.
  for (auto& [key, index] : indexes_) {
    const auto it = laps_.find(key);
    if (it == laps_.end() || it->second.empty()) {
      index = std::nullopt;
    } else {
      index = time_base_ && before_first_sample(it->second, base_min_) ? NO_SAMPLE_INDEX : 0;
    }
  }
  playback_time_ = 0;
  set_progress(0);
  // The start of the time base, which the laps' first samples show on the charts.
  set_cursor_time(time_base_ ? base_min_ : 0);
  announce_indexes();
  if (time_base_) on_cursor_time(cursor_time_);
}

std::optional<double> DataPlaybackControl::update_playback_progress(const SourceRef& lap,
                                                                    std::optional<long long> index,
                                                                    std::optional<double> time) {
  if (!ready() || frame_clock().now() - last_user_action_ < USER_INTERACTION_DELAY) return std::nullopt;
  pause();
  double moment = 0;
  if (time) {
    // The moment the user put a chart's cursor at, on either axis, as that chart shows it: the bar goes
    // there whichever lap the event is of (on a distance axis the lap timed by may have no sample at the
    // cursor). A chart reports one event per lap with the same moment: the bar moves once.
    if (*time == cursor_time_) return time;
    moment = *time;
  } else {
    if (!index || lap.to_string() != *time_base_) return std::nullopt;
    const auto& base = laps_.at(*time_base_);
    if (*index < 0 || *index >= static_cast<long long>(base.size())) return std::nullopt;
    moment = base[*index];
  }
  playback_time_ = std::clamp(moment - base_min_, 0.0, span());
  set_cursor_time(moment);
  set_progress(std::clamp(playback_time_ / span(), 0.0, 1.0));
  // The screen keeps the laps' indexes of that moment for the pages it shows next; the page the user moves
  // the cursor on holds them off meanwhile.
  place_laps(moment);
  announce_indexes();
  on_cursor_time(cursor_time_);
  return moment;
}

void DataPlaybackControl::set_bar_visible(bool visible) {
  if (visible == bar_visible_) return;
  bar_visible_ = visible;
  if (!visible) last_user_action_ = frame_clock().now();
  emit bar_visibleChanged();
}

void DataPlaybackControl::set_auto_restart(bool on) {
  if (on == auto_restart_) return;
  auto_restart_ = on;
  emit auto_restartChanged();
}

void DataPlaybackControl::set_state(const std::string& state) {
  if (state == state_) return;
  state_ = state;
  emit play_stateChanged();
  on_state(state_);
}

void DataPlaybackControl::set_speed(const std::string& speed) {
  if (speed == speed_) return;
  speed_ = speed;
  emit playback_speedChanged();
}

void DataPlaybackControl::set_progress(double progress) {
  if (progress < 1) end_announced_ = false;
  if (progress == progress_) return;
  progress_ = progress;
  emit playback_progressChanged();
}

void DataPlaybackControl::set_label(const QString& text) {
  if (text == elapsed_time_display_) return;
  elapsed_time_display_ = text;
  emit elapsed_time_displayChanged();
}

void DataPlaybackControl::geometryChange(const QRectF& now, const QRectF& before) {
  QQuickItem::geometryChange(now, before);
  const int mode = now.width() < velquist::dp(NARROW_WIDTH_DP) ? 1 : 0;
  if (mode != layout_mode_) {
    layout_mode_ = mode;
    emit layout_modeChanged();
  }
}

}  // namespace velquist

#include "views/analysis/data_playback_control.h"

#include "theme/metrics.h"

#include <charconv>

namespace velquist {

namespace {
// A stored lap's reference from its text form "<lap>_<session id>".
std::optional<SourceRef> stored_lap_of(const std::string& text) {
  const auto sep = text.find('_');
  if (sep == std::string::npos) return std::nullopt;
  long long lap = 0, session = 0;
  const char* end = text.data() + text.size();
  if (std::from_chars(text.data(), text.data() + sep, lap).ec != std::errc{}) return std::nullopt;
  auto [p, ec] = std::from_chars(text.data() + sep + 1, end, session);
  if (ec != std::errc{} || p != end) return std::nullopt;
  return SourceRef(lap, session);
}
}  // namespace

DataPlaybackControl::DataPlaybackControl(QQuickItem* parent) : QQuickItem(parent) {}

void DataPlaybackControl::set_laps_elapsed_times(const std::map<std::string, std::vector<double>>& laps) {
  if (laps == laps_) return;
  laps_ = laps;
  emit laps_changed();
  reset();
}

void DataPlaybackControl::pause() { set_state("pause"); }

void DataPlaybackControl::reset() {
  LapIndexes indexes;
  for (const auto& [key, times] : laps_) {
    if (auto ref = stored_lap_of(key)) indexes.emplace_back(*ref, times.empty() ? std::nullopt : std::optional<long long>(0));
  }
  on_current_laps_indexes(indexes);
}

void DataPlaybackControl::update_playback_progress(const SourceRef&, std::optional<long long>) {}

void DataPlaybackControl::set_state(const std::string& state) {
  if (state == state_) return;
  state_ = state;
  emit play_stateChanged();
  on_state(state_);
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

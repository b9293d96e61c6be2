/*
 * Translates between the view's pixel offsets and the two logic classes, PullToReload and
 * LoadMore. Each scroll report first updates the pull, then stores the geometry, and only then
 * arms the load-more check, which later reads that geometry together with the QML flags. A release
 * resets the pull and may emit reload(); a height change is answered with a corrected offset.
 */
#include "reload_list_controller.h"

#include "theme/metrics.h"

namespace velquist {

namespace {
constexpr double kMinRefreshDistanceDp = 100;
constexpr double kLoadMoreDistanceDp = 400;

// Offsets (pixels from the top) to positions (1 at the top, 0 at the bottom) and back.
double to_position(double offset, double range) { return range > 0 ? 1.0 - offset / range : 1.0; }
double to_offset(double position, double range) { return (1.0 - position) * range; }
}  // namespace

ReloadListController::ReloadListController(QObject* parent)
    : QObject(parent), pull_(dp(kMinRefreshDistanceDp)), threshold_(dp(kLoadMoreDistanceDp)) {
  rebuild_load_more();
}

ReloadListController::~ReloadListController() = default;

// The state is gathered when the check runs, so flags set after the scroll still count. LoadMore
// copies the threshold, hence a rebuild for a new one; the fresh object remembers no content
// height yet.
void ReloadListController::rebuild_load_more() {
  load_more_logic_ = std::make_unique<LoadMore>(
      frame_clock(), threshold_,
      [this] {
        LoadMore::State s = geometry_;
        s.loading = loading_;
        s.more_content_to_load = more_content_to_load_;
        return s;
      },
      [this] { call_load_more(); });
}

void ReloadListController::set_load_more_distance_threshold(double v) {
  if (v == threshold_) return;
  threshold_ = v;
  rebuild_load_more();
  emit load_more_changed();
}

void ReloadListController::scrolled(double offset, double range, bool touch_active, double content_height,
                                    double view_height) {
  const double old_progress = pull_.progress();
  const bool old_pending = pull_.pending();
  const auto u = pull_.update(offset, 0, std::max(0.0, range), touch_active);
  // With a refresh distance of 100 pixels, an offset of -130 is shown at -100, so the hold is 30.
  const double hold = (touch_active && u.position > offset) ? u.position - offset : 0;
  const bool changed = old_progress != pull_.progress() || old_pending != pull_.pending() || hold != hold_offset_;
  hold_offset_ = hold;
  if (changed) emit progress_changed();

  geometry_.has_layout = content_height > 0;
  geometry_.content_height = content_height;
  geometry_.view_height = view_height;
  geometry_.position = to_position(offset, range);
  if (load_more_enabled_) load_more_logic_->on_scroll_position_changed();
}

// The pull is reset and announced before reload(), so its handlers already see the cleared state.
void ReloadListController::touch_up() {
  const bool fire = pull_.touch_up();
  hold_offset_ = 0;
  emit progress_changed();
  if (fire) emit reload();
}

QVariant ReloadListController::content_height_changed(double content_height, double offset, double view_height) {
  // Needs the height from before the change, so geometry_ is overwritten only after the position
  // has been computed.
  const double old_range = std::max(0.0, geometry_.content_height - view_height);
  const double position = to_position(offset, old_range);
  auto p = load_more_logic_->on_content_height_changed(content_height, position, view_height);
  geometry_.content_height = content_height;
  geometry_.view_height = view_height;
  if (!p) return {};
  return to_offset(*p, content_height - view_height);
}

void ReloadListController::call_load_more() { emit load_more(); }

}  // namespace velquist

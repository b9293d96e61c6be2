#pragma once
// The logic of the reloading lists: pull down to reload, load the next page near the bottom, and keep
// the rows in place when content grows. Positions follow the scroll views' convention: 1 with the top
// of the content at the top of the view, 0 with its bottom at the bottom.
#include "util/frame_clock.h"

#include <functional>
#include <memory>
#include <optional>

namespace velquist {

// Pull to reload, fed with the scroll effect's position in pixels (top end 0; pulled down past the top
// is negative) on every change.
class PullToReload {
 public:
  static constexpr double SPRING_CONSTANT_TOP = 0.1;
  static constexpr double SPRING_CONSTANT_BOTTOM = 2.0;

  explicit PullToReload(double min_refresh_distance);

  struct Update {
    double position;       // the position to show (held at the refresh distance while armed)
    double overscroll;     // negative beyond the top, positive beyond the bottom
    bool snap_to_top;      // no touch beyond the top: jump back with the velocity cleared
    double spring_constant;
  };
  Update update(double position, double top_end, double bottom_end, bool touch_active);
  // Touch-up: true when the pull was long enough, i.e. the list must dispatch its reload now.
  bool touch_up();

  double progress() const { return progress_; }
  bool pending() const { return pending_; }
  double min_refresh_distance() const { return min_refresh_distance_; }

 private:
  double min_refresh_distance_;
  double progress_ = 0;
  bool pending_ = false;
  double spring_constant_ = SPRING_CONSTANT_TOP;
};

// Loading the next page: every change of the scroll position arms a re-armable check on the frame clock;
// the check asks for more when the visible bottom is near the content's bottom.
class LoadMore {
 public:
  static constexpr double CHECK_DELAY = 0.1;

  struct State {
    bool loading = false;
    bool more_content_to_load = false;
    bool has_layout = false;
    double position = 1;
    double content_height = 0;
    double view_height = 0;
  };

  LoadMore(FrameClock& clock, double distance_threshold, std::function<State()> state,
           std::function<void()> load_more_callback);
  ~LoadMore();

  void on_scroll_position_changed();
  // Keeps the same rows at the top when content grows; the new position, or none when unchanged.
  std::optional<double> on_content_height_changed(double new_height, double position, double view_height);
  // The check itself (run by the trigger).
  void check();
  double distance_threshold() const { return threshold_; }

 private:
  double threshold_;
  std::function<State()> state_;
  std::function<void()> callback_;
  std::shared_ptr<Trigger> trigger_;
  std::optional<double> last_content_height_;
};

// The position that keeps the rows at the top of the view when the content grows from h0 to h1. None
// when nothing is to correct, also when the content is not taller than the view (no scroll range).
std::optional<double> keep_place_position(double position, double h0, double h1, double view_height);

}  // namespace velquist

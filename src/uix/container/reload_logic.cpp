/*
 * Works out pulling to reload, loading the next page and keeping rows in place, without touching
 * any view. PullToReload remembers between updates whether a pull went far enough, and touch_up()
 * consumes that once. LoadMore does not check on the scroll itself but through a delayed trigger,
 * and pulls its state through a callback at that moment.
 */
#include "reload_logic.h"

#include <algorithm>
#include <cmath>

namespace velquist {

PullToReload::PullToReload(double min_refresh_distance) : min_refresh_distance_(min_refresh_distance) {}

PullToReload::Update PullToReload::update(double position, double top_end, double bottom_end, bool touch_active) {
  const double lo = std::min(top_end, bottom_end);
  const double hi = std::max(top_end, bottom_end);
  Update u{position, 0, false, spring_constant_};
  if (position < lo) {
    const double overscroll = position - lo;
    const double pull = -overscroll;
    if (!touch_active) {
      u.position = lo;
      u.snap_to_top = true;
      spring_constant_ = SPRING_CONSTANT_TOP;
      u.overscroll = 0;
    } else if (pull > min_refresh_distance_) {
      // Armed until touch_up(), even if the finger moves back. With a distance of 100 and the top
      // at 0, position -130 is held at -100 with progress 1.
      pending_ = true;
      progress_ = 1;
      u.position = lo - min_refresh_distance_;
      u.overscroll = -min_refresh_distance_;
      u.spring_constant = spring_constant_;
      return u;
    } else {
      // A pull of 40 out of 100 gives 0.4; once armed, progress stays at 1.
      if (!pending_) progress_ = pull / min_refresh_distance_;
      u.overscroll = overscroll;
    }
  } else if (position > hi) {
    u.overscroll = position - hi;
    spring_constant_ = SPRING_CONSTANT_BOTTOM;
  } else {
    if (!touch_active) progress_ = 0;
  }
  u.position = std::trunc(u.position);
  u.spring_constant = spring_constant_;
  return u;
}

bool PullToReload::touch_up() {
  if (!pending_) return false;
  progress_ = 0;
  pending_ = false;
  return true;
}

LoadMore::LoadMore(FrameClock& clock, double distance_threshold, std::function<State()> state,
                   std::function<void()> load_more_callback)
    : threshold_(distance_threshold), state_(std::move(state)), callback_(std::move(load_more_callback)) {
  trigger_ = clock.create_trigger([this](double) { check(); }, CHECK_DELAY);
}

// The trigger is shared and its callback captures this, so it must not fire after the destructor.
LoadMore::~LoadMore() { trigger_->cancel(); }

void LoadMore::on_scroll_position_changed() { trigger_->arm(); }

void LoadMore::check() {
  const State s = state_();
  if (s.position >= 1 || !s.has_layout) return;
  // Pixels still hidden below the view: position 0.2 with content 1500 and view 500 gives 200.
  const double distance = s.position * (s.content_height - s.view_height);
  if (distance < threshold_ && s.more_content_to_load && !s.loading && callback_) callback_();
}

std::optional<double> LoadMore::on_content_height_changed(double new_height, double position, double view_height) {
  // The first call has no earlier height, so h0 equals h1 and no correction results.
  const double h0 = last_content_height_.value_or(new_height);
  last_content_height_ = new_height;
  return keep_place_position(position, h0, new_height, view_height);
}

std::optional<double> keep_place_position(double position, double h0, double h1, double view_height) {
  if (!(h0 > 0 && h0 < h1)) return std::nullopt;
  // With no scroll range after the change there is no place to keep (and the ratio has no divisor).
  if (h1 - view_height <= 0) return std::nullopt;
  // The hidden part below grows by h1 - h0 while the part above stays the same. From 1000 to 1500
  // with view 500, position 0.6 becomes (300 + 500) / 1000 = 0.8, which is 200 pixels from the top
  // both times.
  return (position * (h0 - view_height) + (h1 - h0)) / (h1 - view_height);
}

}  // namespace velquist

/*
 * Slides the side menu by moving one progress value between -1 (closed) and 0 (open). open() and
 * close() set a "pre_" state and start a clock-driven animation; its last step sets the final
 * state and arms or cancels the automatic close. Starting either one cancels the slide under way,
 * so one animation at most moves the value.
 */
#include "menu/navigation_drawer.h"

#include "menu/icon_glyphs.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace velquist {

namespace {

QVariantMap item(const char* icon, const char* description, const char* value) {
  return {{"icon", icon}, {"glyph", mdi_glyph(icon)}, {"description", description}, {"value", value}};
}

}  // namespace

NavigationDrawerController::NavigationDrawerController(QObject* parent)
    : QObject(parent), self_(std::make_shared<NavigationDrawerController*>(this)) {
  // The clock's callbacks hold only this weak pointer: once the destructor resets self_, lock()
  // fails and a late callback does nothing.
  std::weak_ptr<NavigationDrawerController*> weak = self_;
  auto_close_ = frame_clock().create_trigger(
      [weak](double) {
        if (auto self = weak.lock()) (*self)->close();
      },
      AUTO_DISMISS_TIMEOUT);
}

NavigationDrawerController::~NavigationDrawerController() {
  cancel_animation();
  auto_close_->cancel();
  self_.reset();
}

QVariantList NavigationDrawerController::items() const {
  return {item("gauge", "DASHBOARD", "dash"), item("chart-line", "ANALYSIS", "analysis"),
          item("cogs", "SETUP", "config"), item("information", "SYSTEM STATUS", "status")};
}

QVariantMap NavigationDrawerController::exit_item() const { return item("location-exit", "EXIT", "exit"); }

// The second half mirrors the first: t = 0.25 gives about 0.067 and t = 0.75 about 0.933. The max
// keeps rounding from putting a negative number under the root.
double NavigationDrawerController::in_out_circ(double t) {
  const double p = std::clamp(t, 0.0, 1.0) * 2;
  if (p < 1) return -0.5 * (std::sqrt(1 - p * p) - 1);
  const double q = p - 2;
  return 0.5 * (std::sqrt(std::max(0.0, 1 - q * q)) + 1);
}

void NavigationDrawerController::set_state(const QString& s) {
  if (s == state_) return;
  state_ = s;
  emit state_changed();
}

void NavigationDrawerController::set_progress(double p) {
  if (p == x_anim_progress_) return;
  x_anim_progress_ = p;
  emit x_anim_progress_changed();
}

void NavigationDrawerController::set_esc_bound(bool bound) {
  if (bound == esc_bound_) return;
  esc_bound_ = bound;
  emit esc_handler_bound_changed();
}

void NavigationDrawerController::cancel_animation() {
  if (animation_) animation_->cancel();
  animation_.reset();
}

void NavigationDrawerController::animate_to(double target, bool opening) {
  cancel_animation();
  FrameClock& clock = frame_clock();
  // Starting from the current value lets a menu reversed halfway turn round without a jump; the
  // new slide still takes the full duration.
  const double from = x_anim_progress_;
  const double start = clock.now();
  std::weak_ptr<NavigationDrawerController*> weak = self_;
  animation_ = clock.schedule_interval(
      [weak, from, target, start, opening, &clock](double) {
        auto self = weak.lock();
        if (!self) return;
        NavigationDrawerController* d = *self;
        const double t = (clock.now() - start) / ANIMATION_DURATION;
        // The small tolerance keeps a rounding error from costing one more step, and the last step
        // sets the target itself, so progress ends on exactly 0 or -1.
        const bool done = t >= 1.0 - 1e-9;
        d->set_progress(done ? target : from + (target - from) * in_out_circ(t));
        if (!done) return;
        d->cancel_animation();
        if (opening) {
          d->set_state("open");
          d->auto_close_->arm();
        } else {
          d->set_state("close");
          d->auto_close_->cancel();
        }
      },
      ANIMATION_STEP);
}

void NavigationDrawerController::open() {
  set_esc_bound(true);
  cancel_animation();
  set_state("pre_open");
  animate_to(0.0, true);
}

void NavigationDrawerController::close() {
  set_esc_bound(false);
  cancel_animation();
  set_state("pre_close");
  animate_to(-1.0, false);
}

void NavigationDrawerController::select_item(const QString& value) { emit on_nav_drawer_item(value); }

// The key is bound from the start of open() to the start of close(). Escape therefore works during
// the opening slide, while a second press during the closing slide returns false and is left to
// others.
bool NavigationDrawerController::on_esc_pressed() {
  if (!esc_bound_) return false;
  close();
  return true;
}

}  // namespace velquist

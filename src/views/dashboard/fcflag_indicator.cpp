/*
 * Turns the newest flag sample into a colour for the border and the background, a message and a
 * timed flash. add_lap() asks the datastore for the channel and keeps the result; each
 * update_index_mark() then reads its last value. A changed code goes through on_flag_status(), and
 * apply_sample_rule() follows on each sample, changed or not. Both arm the fade timers through
 * retrigger(), and the fades write back through the same colour setters as the flag rules, told
 * apart by from_fade.
 */
#include "views/dashboard/fcflag_indicator.h"

#include <cmath>

namespace velquist {

FullCourseFlagIndicator::FullCourseFlagIndicator(QQuickItem* parent) : QQuickItem(parent) {}

FullCourseFlagIndicator::~FullCourseFlagIndicator() {
  // Callbacks handed to the frame clock and the datastore capture this through lifeline_, so it is
  // cut before the pending events are cancelled.
  lifeline_.cut();
  for (auto* e : {&border_fade_timer_, &bg_fade_timer_, &flash_event_}) {
    if (*e) (*e)->cancel();
  }
}

int FullCourseFlagIndicator::flag_code(double value) {
  if (!std::isfinite(value)) return 0;
  // Truncation drops the fraction towards zero: 2.9 gives 2 and -0.5 gives 0. The bound below
  // keeps the cast within the range of int.
  const double whole = std::trunc(value);
  if (whole > 1e9 || whole < -1e9) return 0;
  return static_cast<int>(whole);
}

void FullCourseFlagIndicator::add_lap(const SourceRef& lap) {
  if (!datastore) return;
  // Only a logger that hears race control sends flags: without the channel the overlay stays clear.
  datastore->get_channel_data(
      lap, {FCFLAG_CHANNEL},
      lifeline_.guard([this](const ChannelResults& results) {
        const auto* data = results.find(FCFLAG_CHANNEL);
        if (data && *data) fcflag_data_ = *data;
      }),
      {FCFLAG_CHANNEL});
}

void FullCourseFlagIndicator::update_index_mark(const SourceRef&, std::optional<long long>) {
  if (!fcflag_data_ || !fcflag_data_->values || fcflag_data_->values->empty()) return;
  const std::optional<double> last = fcflag_data_->values->back();
  // The newest entry may hold no value; the current flag then stays and no timer is pushed back.
  if (!last) return;
  const int flag = flag_code(*last);
  if (flag != flag_status_) {
    // The status is stored before the signal, but colours and message still belong to the previous
    // flag when handlers run.
    flag_status_ = flag;
    emit flag_statusChanged();
    on_flag_status(flag);
  }
  // Runs on unchanged samples too, which is what holds a yellow or red border. With yellow from 0
  // s to 60 s, the background starts to fade at 10 s, while the border timer is pushed back until
  // 80 s.
  apply_sample_rule(flag);
}

void FullCourseFlagIndicator::on_flag_status(int flag) {
  Rgba color = NONE;
  switch (flag) {
    case RaceFlagStates::FLAG_ID_GREEN:
      color = GREEN;
      retrigger(bg_fade_timer_, BG_FADE_DELAY, &FullCourseFlagIndicator::fade_background);
      retrigger(border_fade_timer_, BORDER_FADE_DELAY, &FullCourseFlagIndicator::fade_border);
      trigger_flash();
      set_flag_message(QStringLiteral("GREEN"));
      break;
    case RaceFlagStates::FLAG_ID_YELLOW:
      color = YELLOW;
      retrigger(bg_fade_timer_, BG_FADE_DELAY, &FullCourseFlagIndicator::fade_background);
      trigger_flash();
      set_flag_message(QStringLiteral("YELLOW"));
      break;
    case RaceFlagStates::FLAG_ID_RED:
      color = RED;
      retrigger(bg_fade_timer_, BG_FADE_DELAY, &FullCourseFlagIndicator::fade_background);
      trigger_flash();
      set_flag_message(QStringLiteral("RED"));
      break;
    default:
      // A zero delay starts both fades at once, while the old colours are still in place. The NONE
      // set after the switch is then ignored by the running fades; set first, it would blank the
      // overlay without a fade.
      retrigger(bg_fade_timer_, 0, &FullCourseFlagIndicator::fade_background);
      retrigger(border_fade_timer_, 0, &FullCourseFlagIndicator::fade_border);
      break;
  }
  set_flag_color(color);
  set_bg_flag_color(color);
}

void FullCourseFlagIndicator::apply_sample_rule(int flag) {
  switch (flag) {
    case RaceFlagStates::FLAG_ID_GREEN:
      // Green is not renewed, so its border fades 20 s after the change even if green samples keep
      // coming.
      break;
    case RaceFlagStates::FLAG_ID_YELLOW:
      set_flag_color(YELLOW);
      retrigger(border_fade_timer_, BORDER_FADE_DELAY, &FullCourseFlagIndicator::fade_border);
      break;
    case RaceFlagStates::FLAG_ID_RED:
      set_flag_color(RED);
      retrigger(border_fade_timer_, BORDER_FADE_DELAY, &FullCourseFlagIndicator::fade_border);
      break;
    default:
      set_flag_color(NONE);
      retrigger(bg_fade_timer_, 0, &FullCourseFlagIndicator::fade_background);
      retrigger(border_fade_timer_, 0, &FullCourseFlagIndicator::fade_border);
      break;
  }
}

// Replaces the pending event, so a timer counts from its latest call. With no delay the fade runs
// inside this call and the timer stays null.
void FullCourseFlagIndicator::retrigger(ClockEventPtr& timer, double delay, void (FullCourseFlagIndicator::*fade)()) {
  if (timer) timer->cancel();
  timer.reset();
  if (delay <= 0) {
    (this->*fade)();
    return;
  }
  timer = frame_clock().schedule_once(lifeline_.guard([this, fade](double) { (this->*fade)(); }), delay);
}

namespace {
// Scales alpha along with the colour: GREEN {0, 1, 0, 0.5} at t = 0.25 gives {0, 0.75, 0, 0.375}.
// At t = 1 the result equals NONE, which the fades test for.
Rgba lerp_to_none(const Rgba& from, double t) {
  return {from[0] * (1 - t), from[1] * (1 - t), from[2] * (1 - t), from[3] * (1 - t)};
}
}  // namespace

// A fade runs from the colour it starts with to transparent in 1 s; one already running is left to end
// (so repeated starts still finish within the second), and a transparent colour has nothing to fade.
void FullCourseFlagIndicator::fade_border() {
  // Comes before the early return, so the message goes even when there is no border colour to
  // fade.
  set_flag_message(QString());
  if (border_fade_.running() || flag_color_ == NONE) return;
  // Copied because each step overwrites flag_color_; scaling the live value would compound the
  // steps.
  const Rgba from = flag_color_;
  border_fade_.start(0, 1, FADE_DURATION, [this, from](double t) { set_flag_color(lerp_to_none(from, t), true); });
}

void FullCourseFlagIndicator::fade_background() {
  if (bg_fade_.running() || bg_flag_color_ == NONE) return;
  const Rgba from = bg_flag_color_;
  bg_fade_.start(0, 1, FADE_DURATION, [this, from](double t) { set_bg_flag_color(lerp_to_none(from, t), true); });
}

void FullCourseFlagIndicator::trigger_flash() {
  // A new flash replaces the one still running: one toggle chain at a time.
  if (flash_event_) flash_event_->cancel();
  flash_event_.reset();
  flash_count_ = 0;
  // Opposite start values make border and background alternate. The toggle below runs at once, so
  // the first visible state is background on, border off.
  set_bg_flash_on(false);
  set_border_flash_on(true);
  toggle_flash();
}

void FullCourseFlagIndicator::toggle_flash() {
  set_bg_flash_on(!bg_flash_on_);
  set_border_flash_on(!border_flash_on_);
  ++flash_count_;
  // With 20 toggles at 0.25 s, the first immediate, the last comes 4.75 s after the trigger; both
  // are then forced off, since toggling alone would leave the border on.
  if (flash_count_ < FLASH_TOGGLES) {
    flash_event_ = frame_clock().schedule_once(lifeline_.guard([this](double) { toggle_flash(); }), FLASH_INTERVAL);
  } else {
    flash_event_.reset();
    set_bg_flash_on(false);
    set_border_flash_on(false);
  }
}

// A colour set by the flag rules (not by a fade step) stops that colour's fade unless it is transparent,
// so a running fade never paints over a new flag; a transparent one leaves a running fade to finish.
void FullCourseFlagIndicator::set_flag_color(const Rgba& c, bool from_fade) {
  // The stop precedes the equality test, so setting the same colour again still ends a fade. A
  // fade step skips it, or it would stop its own animation.
  if (!from_fade && c != NONE) border_fade_.stop();
  if (!from_fade && c == NONE && border_fade_.running()) return;
  if (c == flag_color_) return;
  flag_color_ = c;
  emit flag_colorChanged();
}

void FullCourseFlagIndicator::set_bg_flag_color(const Rgba& c, bool from_fade) {
  if (!from_fade && c != NONE) bg_fade_.stop();
  if (!from_fade && c == NONE && bg_fade_.running()) return;
  if (c == bg_flag_color_) return;
  bg_flag_color_ = c;
  emit bg_flag_colorChanged();
}

void FullCourseFlagIndicator::set_border_flash_on(bool on) {
  if (on == border_flash_on_) return;
  border_flash_on_ = on;
  emit border_flash_onChanged();
}

void FullCourseFlagIndicator::set_bg_flash_on(bool on) {
  if (on == bg_flash_on_) return;
  bg_flash_on_ = on;
  emit bg_flash_onChanged();
}

void FullCourseFlagIndicator::set_flag_message(const QString& m) {
  if (m == flag_message_) return;
  flag_message_ = m;
  emit flag_messageChanged();
}

}  // namespace velquist

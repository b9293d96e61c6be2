/*
 * Drives the stopwatch as a small state machine over racing_, popup_open_ and flashing_. Bus
 * values are posted to the GUI thread, where the two setters store them and run check(), which
 * calls start() or finish(). Between those, tick() refreshes time, speed and colours from the
 * frame clock; after finish(), flash() reschedules itself until it closes the popup. Preferences
 * must have been loaded for anything to open, since enabled_ starts false.
 */
#include "views/dashboard/pitstop_timer_view.h"

#include "settings/velquist_user_prefs.h"
#include "theme/color_scheme.h"
#include "util/decimal.h"
#include "util/log.h"
#include "util/viewutils.h"
#include "util/whole_number.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace velquist {

namespace {

// A speed row holds any number the user typed; the thresholds are whole units of the Speed channel, so a
// fraction counts rounded. Only a text that is no number falls back to the default, and says so.
long long speed_preference(const VelquistUserPrefs& prefs, const char* key, long long def) {
  const auto text = prefs.get_pref(PitstopTimerView::PREFS_SECTION, key);
  // A missing key is not an error, so it gives the default without a warning.
  if (!text) return def;
  const std::optional<double> value = decimal::parse(*text);
  // The clamp keeps llround within long long: 54.6 becomes 55, and 1e300 becomes 1e12.
  if (value && std::isfinite(*value)) return std::llround(std::clamp(*value, -1e12, 1e12));
  vlog::warning("[PitstopTimerView] {} '{}' is no number; using {}", key, *text, def);
  return def;
}

}  // namespace

PitstopTimerView::PitstopTimerView(QQuickItem* parent)
    : QQuickItem(parent),
      exit_speed_color_(ColorScheme::get_dark_background_translucent()),
      speed_rect_color_(ColorScheme::get_happy()) {}

PitstopTimerView::~PitstopTimerView() {
  lifeline_.cut();
  // The bus is used here through a raw pointer, so it must outlive this view.
  if (databus_) {
    databus_->removeChannelListener(STOPWATCH_SPEED_CHANNEL, speed_listener_);
    databus_->removeChannelListener(STOPWATCH_CURRENT_LAP, lap_listener_);
  }
  stop_ticking();
  if (flash_event_) flash_event_->cancel();
}

void PitstopTimerView::set_databus(DataBus* databus) {
  databus_ = databus;
  if (!databus_) return;
  // Guarded twice: the outer guard covers the call from the bus, the inner one the time the posted
  // call waits for the GUI thread. The value is copied into the post. The handles are kept for the
  // destructor, and a second call would overwrite them.
  speed_listener_ = databus_->addChannelListener(STOPWATCH_SPEED_CHANNEL, lifeline_.guard([this](double v) {
    post_to_gui(lifeline_.guard([this, v] { set_current_speed(v); }));
  }));
  lap_listener_ = databus_->addChannelListener(STOPWATCH_CURRENT_LAP, lifeline_.guard([this](double v) {
    post_to_gui(lifeline_.guard([this, v] { set_current_lap(v); }));
  }));
}

void PitstopTimerView::user_preferences_updated(VelquistUserPrefs& prefs) {
  enabled_ = prefs.get_pref_bool(PREFS_SECTION, "pitstoptimer_enabled", false);
  trigger_speed_ = speed_preference(prefs, "pitstoptimer_trigger_speed", 5);
  exit_speed_limit_ = speed_preference(prefs, "pitstoptimer_exit_speed", 55);
  alert_speed_ = speed_preference(prefs, "pitstoptimer_alert_speed", 25);
}

void PitstopTimerView::set_current_speed(double speed) {
  if (speed != current_speed_) {
    current_speed_ = speed;
    emit current_speedChanged();
  }
  // Runs even for an equal value, so changed preferences take effect with the next sample at a
  // steady speed.
  check();
}

void PitstopTimerView::set_current_lap(double lap) {
  if (lap != current_lap_) {
    current_lap_ = lap;
    emit current_lapChanged();
  }
  check();
}

void PitstopTimerView::check() {
  if (!enabled_) return;
  const double speed = current_speed_;
  // With the defaults 5 and 55: 60 on lap 3 sets racing_, 4 opens the popup, and 56 finishes the
  // stop. Speeds from 5 to 55 change nothing. This line also runs with the popup open, so the
  // sample that ends a stop on a lap above 0 already arms the next one.
  if (speed > exit_speed_limit_ && current_lap_ > 0) racing_ = true;
  if (speed < trigger_speed_ && racing_ && !popup_open_) {
    start();
    return;
  }
  // flashing_ keeps further fast samples from restarting the final flash.
  if (speed > exit_speed_limit_ && popup_open_ && !flashing_) finish();
}

void PitstopTimerView::start() {
  set_exit_speed_shown(false);
  set_popup_open(true);
  elapsed_ = 0;
  start_time_ = frame_clock().now();
  flash_count_ = 0;
  // Used up by this stop: the car must exceed the exit speed again before another can start.
  racing_ = false;
  stop_ticking();
  tick_event_ = frame_clock().schedule_interval(lifeline_.guard([this](double) { tick(); }), STOPWATCH_TICK);
}

void PitstopTimerView::tick() {
  // Taken from the start time rather than summed per tick, so late ticks add no error.
  elapsed_ = frame_clock().now() - start_time_;
  set_current_time(format_laptime(elapsed_ / 60.0));
  const double speed = current_speed_;
  // A speed no whole number holds (a logger's bad value) shows as nothing.
  const std::optional<long long> whole_speed = json::whole_toward_zero(speed);
  set_exit_speed(whole_speed ? QString::number(*whole_speed) : QString());
  // Only switched on here, so slowing down again in the pit lane does not hide the speed; start()
  // and finish() hide it.
  if (speed > trigger_speed_) set_exit_speed_shown(true);
  const Rgba dark = ColorScheme::get_dark_background_translucent();
  // With an alert speed of 25 the middle band starts above 0.85 * 25 = 21.25: 20 is happy, 22 is
  // alert, 26 is error.
  if (speed > alert_speed_) {
    set_speed_rect_color(ColorScheme::get_error());
    // The frame blinks at the tick rate.
    set_exit_speed_color(exit_speed_color_ == dark ? ColorScheme::get_error() : dark);
  } else if (speed > SPEED_ALERT_THRESHOLD * static_cast<double>(alert_speed_)) {
    set_speed_rect_color(ColorScheme::get_alert());
    set_exit_speed_color(dark);
  } else {
    set_speed_rect_color(ColorScheme::get_happy());
    set_exit_speed_color(dark);
  }
}

void PitstopTimerView::finish() {
  flash_count_ = 0;
  flashing_ = true;
  const Rgba dark = ColorScheme::get_dark_background_translucent();
  set_speed_rect_color(dark);
  set_exit_speed_color(dark);
  set_exit_speed_shown(false);
  // elapsed_ is left as the last tick set it, and flash() shows that value as the final time.
  stop_ticking();
  set_current_time(QString::fromLatin1(STOPWATCH_NULL_TIME));
  flash_event_ = frame_clock().next_frame(lifeline_.guard([this](double) { flash(); }));
}

void PitstopTimerView::flash() {
  set_current_time(flash_count_ % 2 == 0 ? format_laptime(elapsed_ / 60.0) : QString::fromLatin1(STOPWATCH_NULL_TIME));
  ++flash_count_;
  // Makes 20 calls, even counts showing the time and odd ones STOPWATCH_NULL_TIME. The last comes
  // 19 * 0.25 = 4.75 s after the first and closes the popup itself.
  if (flash_count_ < 2 * FLASH_COUNT) {
    flash_event_ = frame_clock().schedule_once(lifeline_.guard([this](double) { flash(); }), FLASH_INTERVAL);
    return;
  }
  flash_event_.reset();
  flashing_ = false;
  set_popup_open(false);
}

void PitstopTimerView::link_lost() {
  racing_ = false;
  // Written directly because the setters would run check(). With the lap back at 0, a first new
  // speed of 60 does not set racing_ until a lap above 0 arrives.
  if (current_speed_ != 0) {
    current_speed_ = 0;
    emit current_speedChanged();
  }
  if (current_lap_ != 0) {
    current_lap_ = 0;
    emit current_lapChanged();
  }
}

// start() cleared racing_, so a car still standing does not reopen the popup on its next sample.
void PitstopTimerView::dismiss() {
  set_popup_open(false);
  stop_ticking();
  set_current_time(QString::fromLatin1(STOPWATCH_NULL_TIME));
}

void PitstopTimerView::stop_ticking() {
  // May be called with no tick pending, as start() does before it schedules its own.
  if (tick_event_) tick_event_->cancel();
  tick_event_.reset();
}

void PitstopTimerView::set_title(const QString& t) {
  if (t == title_) return;
  title_ = t;
  emit titleChanged();
}

void PitstopTimerView::set_popup_open(bool open) {
  if (open == popup_open_) return;
  popup_open_ = open;
  emit popup_openChanged();
}

// Like the other setters, signals only real changes; tick() calls several of them ten times a
// second.
void PitstopTimerView::set_current_time(const QString& t) {
  if (t == current_time_) return;
  current_time_ = t;
  emit current_timeChanged();
}

void PitstopTimerView::set_exit_speed(const QString& t) {
  if (t == exit_speed_) return;
  exit_speed_ = t;
  emit exit_speedChanged();
}

void PitstopTimerView::set_exit_speed_color(const Rgba& c) {
  if (c == exit_speed_color_) return;
  exit_speed_color_ = c;
  emit exit_speed_colorChanged();
}

void PitstopTimerView::set_speed_rect_color(const Rgba& c) {
  if (c == speed_rect_color_) return;
  speed_rect_color_ = c;
  emit speed_rect_colorChanged();
}

void PitstopTimerView::set_exit_speed_shown(bool shown) {
  if (shown == exit_speed_shown_) return;
  exit_speed_shown_ = shown;
  emit exit_speed_shownChanged();
}

}  // namespace velquist

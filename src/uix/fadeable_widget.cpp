/*
 * Moves a colour's alpha between a faded and a bright level, driven by two frame clock triggers.
 * fade() and brighten() choose the direction and arm the step trigger; step() then moves the alpha
 * once, writes it into the colour and arms the trigger again until the end is reached. While
 * disabled or hidden, step() returns without arming, so the setters must restart the motion.
 */
#include "uix/fadeable_widget.h"

#include <QPointer>
#include <algorithm>

namespace velquist {

namespace {
// Alphas are compared with a little slack so that 18 steps of 0.05 from 0.1 land on 1.0.
constexpr double kSlack = 1e-9;
}  // namespace

FadeableWidget::FadeableWidget(QObject* parent) : QObject(parent) {
  QPointer<FadeableWidget> self(this);
  step_trigger_ = frame_clock().create_trigger(
      [self](double) {
        if (self) self->step();
      },
      FADE_INTERVAL);
  fade_back_trigger_ = frame_clock().create_trigger(
      [self](double) {
        if (self) self->fade();
      },
      FADE_DELAY);
}

FadeableWidget::~FadeableWidget() {
  step_trigger_->cancel();
  fade_back_trigger_->cancel();
}

void FadeableWidget::set_fade_color(const QColor& c) {
  if (c == fade_color_) return;
  fade_color_ = c;
  emit fade_colorChanged();
}

void FadeableWidget::set_current_alpha(double a) {
  if (a == current_alpha_) return;
  current_alpha_ = a;
  emit current_alphaChanged();
}

void FadeableWidget::set_brighten_mode(bool b) {
  if (b == brighten_mode_) return;
  brighten_mode_ = b;
  emit brighten_modeChanged();
}

void FadeableWidget::set_pulsing(bool p) {
  if (p == pulsing_) return;
  pulsing_ = p;
  emit pulsingChanged();
  if (pulsing_ && moving()) brighten();
}

void FadeableWidget::set_disabled(bool d) {
  if (d == disabled_) return;
  disabled_ = d;
  emit disabledChanged();
  if (moving() && pulsing_) brighten();
}

void FadeableWidget::set_shown(bool s) {
  if (s == shown_) return;
  shown_ = s;
  emit shownChanged();
  // Hidden, the next step ends the animation; shown again, a pulse starts over and a fade or brighten
  // cut short runs on to its end.
  if (!moving()) return;
  if (pulsing_) {
    brighten();
  } else {
    step_trigger_->arm();
  }
}

void FadeableWidget::fade() {
  set_brighten_mode(false);
  set_current_alpha(fade_color_.alphaF());
  step_trigger_->arm();
}

void FadeableWidget::brighten() {
  set_brighten_mode(true);
  // Starts from the colour's own alpha, because fade_color can be set from outside between two
  // animations.
  set_current_alpha(fade_color_.alphaF());
  step_trigger_->arm();
  fade_back_trigger_->arm();
}

void FadeableWidget::step() {
  if (!moving()) return;
  double a = current_alpha_;
  if (brighten_mode_) {
    if (a < bright_alpha_ - kSlack) {
      // The last step lands exactly on the bound: from 0.97 the alpha goes to 1.0, not 1.02.
      a = a + FADE_STEP >= bright_alpha_ - kSlack ? bright_alpha_ : a + FADE_STEP;
      step_trigger_->arm();
    } else if (pulsing_) {
      set_brighten_mode(false);
      step_trigger_->arm();
    }
  }
  // Deliberately no else: a pulse that turned round at the top takes its first step down in this
  // same call. At the bottom it only changes direction, and the climb begins with the next step.
  if (!brighten_mode_) {
    if (a > faded_alpha_ + kSlack) {
      a = a - FADE_STEP <= faded_alpha_ + kSlack ? faded_alpha_ : a - FADE_STEP;
      step_trigger_->arm();
    } else if (pulsing_) {
      set_brighten_mode(true);
      step_trigger_->arm();
    }
  }
  set_current_alpha(a);
  QColor c = fade_color_;
  c.setAlphaF(static_cast<float>(a));
  set_fade_color(c);
}

}  // namespace velquist

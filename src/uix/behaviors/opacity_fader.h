#pragma once
// Fades an item's opacity in (to 1 in 0.1 s) or out (to 0 in 0.25 s), linearly on the frame clock.
// A fade that starts while the other one runs takes over from the current opacity.
#include <QPointer>
#include <QQuickItem>

#include "util/clock_animation.h"

namespace velquist {

class OpacityFader {
 public:
  static constexpr double FADE_IN_DURATION = 0.1;
  static constexpr double FADE_OUT_DURATION = 0.25;

  void set_target(QQuickItem* item) {
    animation_.stop();
    target_ = item;
  }
  QQuickItem* target() const { return target_; }
  void fade_in() { run(1.0, FADE_IN_DURATION); }
  void fade_out() { run(0.0, FADE_OUT_DURATION); }

 private:
  void run(double to, double duration) {
    if (!target_) return;
    QPointer<QQuickItem> item = target_;
    animation_.start(item->opacity(), to, duration, [item](double v) {
      if (item) item->setOpacity(v);
    });
  }
  QPointer<QQuickItem> target_;
  ClockAnimation animation_;
};

}  // namespace velquist

#pragma once
// A button that shrinks to a quarter and springs back when pressed (0.075 s each way); its release
// comes 0.2 s after the press at the earliest, after the pulse. The touch switch applies first.
#include "uix/behaviors/better_button_behavior.h"
#include "util/clock_animation.h"

namespace velquist {

class PulseButtonBehaviorBase : public BetterButtonBehavior {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double _scale READ scale NOTIFY scaleChanged)
  Q_PROPERTY(QString touch_behavior READ touch_behavior WRITE set_touch_behavior NOTIFY touch_behaviorChanged)

 public:
  static constexpr double PULSE_MIN_STATE_TIME = 0.2;
  static constexpr double PULSE_SCALE = 0.25;
  static constexpr double PULSE_STEP_DURATION = 0.075;

  explicit PulseButtonBehaviorBase(QObject* parent = nullptr);
  double scale() const { return scale_; }
  QString touch_behavior() const { return touch_behavior_; }
  void set_touch_behavior(const QString& v) {
    if (v == touch_behavior_) return;
    touch_behavior_ = v;
    emit touch_behaviorChanged();
  }
  // Under "grab" a touch inside is handled and dropped; under "ignore" it is not handled.
  bool touch_down(bool inside) override;

 signals:
  void scaleChanged();
  void touch_behaviorChanged();

 private:
  void set_scale(double s);
  double scale_ = 1.0;
  QString touch_behavior_ = QStringLiteral("process");
  ClockAnimation pulse_;
};

}  // namespace velquist

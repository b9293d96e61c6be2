#pragma once
// The touch ripple: a circle that grows from ripple_rad_default to the larger of width and height times
// ripple_scale while its alpha goes from ripple_fade_from_alpha to ripple_fade_to_alpha, then fades to
// nothing. Runs on the frame clock; QML draws the circle from ripple_x/y, ripple_rad and ripple_alpha.
#include <QtQml/qqmlregistration.h>

#include <QObject>

#include "util/clock_animation.h"

namespace velquist {

class RippleBehavior : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double ripple_scale MEMBER ripple_scale_ NOTIFY settingsChanged)
  Q_PROPERTY(double ripple_fade_from_alpha MEMBER fade_from_ NOTIFY settingsChanged)
  Q_PROPERTY(double ripple_fade_to_alpha MEMBER fade_to_ NOTIFY settingsChanged)
  Q_PROPERTY(double ripple_duration_in MEMBER duration_in_ NOTIFY settingsChanged)
  Q_PROPERTY(double ripple_duration_out MEMBER duration_out_ NOTIFY settingsChanged)
  Q_PROPERTY(double ripple_rad_default MEMBER rad_default_ NOTIFY settingsChanged)
  // Whether the ripple fades out as soon as it has grown (else on ripple_fade(), at touch-up).
  Q_PROPERTY(bool fade_when_grown MEMBER fade_when_grown_ NOTIFY settingsChanged)
  Q_PROPERTY(double ripple_x READ ripple_x NOTIFY rippleChanged)
  Q_PROPERTY(double ripple_y READ ripple_y NOTIFY rippleChanged)
  Q_PROPERTY(double ripple_rad READ ripple_rad NOTIFY rippleChanged)
  Q_PROPERTY(double ripple_alpha READ ripple_alpha NOTIFY rippleChanged)
  Q_PROPERTY(bool active READ active NOTIFY rippleChanged)

 public:
  explicit RippleBehavior(QObject* parent = nullptr) : QObject(parent) {}
  double ripple_x() const { return x_; }
  double ripple_y() const { return y_; }
  double ripple_rad() const { return rad_; }
  double ripple_alpha() const { return alpha_; }
  bool active() const { return active_; }

  // Starts a ripple at (x, y) in a widget of the given size; a running ripple is dropped first.
  Q_INVOKABLE void ripple_show(double x, double y, double width, double height);
  // Fades the ripple out (touch-up or the widget being disabled).
  Q_INVOKABLE void ripple_fade();

 signals:
  void settingsChanged();
  void rippleChanged();

 private:
  void set(double rad, double alpha);

  double ripple_scale_ = 2.0;
  double fade_from_ = 0.5;
  double fade_to_ = 0.8;
  double duration_in_ = 0.5;
  double duration_out_ = 0.2;
  double rad_default_ = 10;
  bool fade_when_grown_ = false;
  double x_ = 0, y_ = 0, rad_ = 0, alpha_ = 0, final_rad_ = 0;
  bool active_ = false;
  bool growing_ = false;
  ClockAnimation grow_;
  ClockAnimation fade_;
};

}  // namespace velquist

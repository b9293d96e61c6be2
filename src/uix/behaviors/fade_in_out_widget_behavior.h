#pragma once
// An overlay that fades in and out on request (the option bars of the track map and video gauges).
#include "uix/behaviors/opacity_fader.h"
#include "uix/behaviors/widget_behavior.h"

namespace velquist {

class FadeInOutWidgetBehavior : public WidgetBehavior {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* target_widget_to_fade READ target_widget_to_fade WRITE set_target_widget_to_fade NOTIFY
                 target_widget_to_fadeChanged)

 public:
  using WidgetBehavior::WidgetBehavior;
  QQuickItem* target_widget_to_fade() const { return fader_.target(); }
  void set_target_widget_to_fade(QQuickItem* item) {
    if (item == fader_.target()) return;
    fader_.set_target(item);
    emit target_widget_to_fadeChanged();
  }
  // Each does nothing while there is no target.
  Q_INVOKABLE void start_fade_in() { fader_.fade_in(); }
  Q_INVOKABLE void start_fade_out() { fader_.fade_out(); }

 signals:
  void target_widget_to_fadeChanged();

 private:
  OpacityFader fader_;
};

}  // namespace velquist

#pragma once
// An overlay that is invisible until the user interacts with the widget: it fades in within 0.1 s of an
// interaction and fades out over 0.25 s two seconds after the last one.
#include "uix/behaviors/active_interaction_behavior.h"
#include "uix/behaviors/opacity_fader.h"

namespace velquist {

class AutoHideWidgetBehavior : public ActiveInteractionBehavior {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* target_widget_to_fade READ target_widget_to_fade NOTIFY target_widget_to_fadeChanged)

 public:
  explicit AutoHideWidgetBehavior(QObject* parent = nullptr);
  QQuickItem* target_widget_to_fade() const { return fader_.target(); }
  Q_INVOKABLE void start_fade_in() { fader_.fade_in(); }
  Q_INVOKABLE void start_fade_out() { fader_.fade_out(); }
  // The parent of `widget` becomes the overlay to fade (at once when it has one, else once it gets one);
  // it starts at opacity 0.
  Q_INVOKABLE void _set_parent_widget_to_fade(QQuickItem* widget);

 signals:
  void target_widget_to_fadeChanged();

 private:
  void take_parent_of(QQuickItem* widget);
  OpacityFader fader_;
  QMetaObject::Connection waiting_;
};

}  // namespace velquist

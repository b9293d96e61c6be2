/*
 * Drives an overlay's opacity from the inherited interaction flag: each change of the flag starts
 * a fade in or out. The overlay is the parent of a given widget, taken at once or when the widget
 * first gets one.
 */
#include "uix/behaviors/auto_hide_widget_behavior.h"

namespace velquist {

AutoHideWidgetBehavior::AutoHideWidgetBehavior(QObject* parent) : ActiveInteractionBehavior(parent) {
  connect(this, &ActiveInteractionBehavior::active_interactionChanged, this, [this] {
    const QVariant v = active_interaction();
    if (!v.isValid()) return;
    if (v.toBool()) {
      fader_.fade_in();
    } else {
      fader_.fade_out();
    }
  });
}

void AutoHideWidgetBehavior::_set_parent_widget_to_fade(QQuickItem* widget) {
  // A newer call replaces an earlier wait, even when it passes null; the overlay already taken
  // stays the target.
  disconnect(waiting_);
  if (!widget) return;
  if (widget->parentItem()) {
    take_parent_of(widget);
    return;
  }
  QPointer<QQuickItem> w(widget);
  waiting_ = connect(widget, &QQuickItem::parentChanged, this, [this, w](QQuickItem* parent) {
    if (!parent || !w) return;
    // One parent is enough: later moves of the widget do not change the overlay.
    disconnect(waiting_);
    take_parent_of(w);
  });
}

void AutoHideWidgetBehavior::take_parent_of(QQuickItem* widget) {
  QQuickItem* overlay = widget->parentItem();
  overlay->setOpacity(0);
  fader_.set_target(overlay);
  emit target_widget_to_fadeChanged();
}

}  // namespace velquist

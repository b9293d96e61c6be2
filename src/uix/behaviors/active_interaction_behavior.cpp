/*
 * Turns pointer events and one timer into an interaction flag. Attaching arms the timer and, while
 * tracking is on, starts following the pointer; an event inside the widget sets the flag and
 * restarts the timer, whose expiry clears it. Disabling tracking drops the follower but leaves a
 * running timer to finish.
 */
#include "uix/behaviors/active_interaction_behavior.h"

#include "uix/window_pointer.h"

namespace velquist {

ActiveInteractionBehavior::ActiveInteractionBehavior(QObject* parent) : WidgetBehavior(parent) {}

ActiveInteractionBehavior::~ActiveInteractionBehavior() {
  if (timeout_) timeout_->cancel();
}

void ActiveInteractionBehavior::attached() {
  QPointer<ActiveInteractionBehavior> self(this);
  timeout_ = frame_clock().create_trigger(
      [self](double) {
        if (self) self->set_active_interaction(false);
      },
      INTERACTION_TIMEOUT);
  timeout_->arm();
  if (tracking_) {
    pointer_ = std::make_unique<ItemPointerFollower>(widget_, [this](PointerKind k, QPointF p) { on_pointer(k, p); });
  }
}

bool ActiveInteractionBehavior::follows_pointer() const {
  return pointer_ && pointer_->subscribed();
}

void ActiveInteractionBehavior::disable_interaction_behavior() {
  if (!tracking_) return;
  tracking_ = false;
  pointer_.reset();
  emit trackingChanged();
}

void ActiveInteractionBehavior::on_pointer(PointerKind kind, QPointF scene_pos) {
  if (!tracking_ || !widget_ || kind == PointerKind::Up) return;
  QQuickItem* parent = widget_->parentItem();
  // A move is judged in the parent's coordinates, and only while there is a parent.
  if (!parent) return;
  const QPointF p = parent->mapFromScene(scene_pos);
  // The item's x and y are relative to its parent, hence the mapping above. QRectF counts its
  // edges: with x 10 and width 50, a point at 60 is still inside horizontally.
  const QRectF bounds(widget_->x(), widget_->y(), widget_->width(), widget_->height());
  if (bounds.contains(p)) interaction();
}

void ActiveInteractionBehavior::interaction() {
  set_active_interaction(true);
  // Each interaction restarts the full wait: moves at 0 s and 1.5 s give false at 3.5 s.
  if (timeout_) {
    timeout_->cancel();
    timeout_->arm();
  }
}

void ActiveInteractionBehavior::set_active_interaction(const QVariant& value) {
  // The validity test keeps "no value" apart from false, so the first timeout is still signalled.
  if (active_interaction_ == value && active_interaction_.isValid() == value.isValid()) return;
  active_interaction_ = value;
  emit active_interactionChanged();
}

}  // namespace velquist

/*
 * Relays the window's pointer moves to a widget as moved(inside), from the time the widget is
 * attached until stop(). The follower made in attached() feeds on_pointer, and stop() destroys it
 * and sets a flag that keeps attached() from making another.
 */
#include "uix/pointer_watcher.h"

#include "uix/window_pointer.h"

namespace velquist {

PointerWatcher::PointerWatcher(QObject* parent) : WidgetBehavior(parent) {}
PointerWatcher::~PointerWatcher() = default;

void PointerWatcher::attached() {
  if (stopped_) return;
  follower_ = std::make_unique<ItemPointerFollower>(widget_, [this](PointerKind k, QPointF p) { on_pointer(k, p); });
  connect(widget_, &QQuickItem::parentChanged, this, [this](QQuickItem* parent) {
    if (!parent && stop_when_removed_) stop();
  });
  emit followingChanged();
}

void PointerWatcher::stop() {
  if (stopped_) return;
  stopped_ = true;
  follower_.reset();
  emit followingChanged();
}

void PointerWatcher::on_pointer(PointerKind kind, QPointF scene_pos) {
  if (stopped_ || !widget_ || kind != PointerKind::Move) return;
  emit moved(widget_->contains(widget_->mapFromScene(scene_pos)));
}

}  // namespace velquist

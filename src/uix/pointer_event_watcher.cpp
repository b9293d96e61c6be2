/*
 * Installs itself as an event filter on the window that holds the target item and turns the
 * pointer events seen there into signals. set_target and the target's windowChanged both go
 * through detach and attach, so the filter follows the item from window to window. eventFilter
 * first updates the set of touches that began inside, then reports presses and motion by the
 * event's first point.
 */
#include "pointer_event_watcher.h"

#include <QEventPoint>
#include <QPointerEvent>
#include <QQuickWindow>
#include <QTouchEvent>

namespace velquist {

PointerEventWatcher::~PointerEventWatcher() { detach(); }

void PointerEventWatcher::set_target(QQuickItem* item) {
  if (item == target_) return;
  detach();
  // Drops the windowChanged connection to the old target; otherwise its later window changes would
  // still re-attach this watcher.
  if (target_) disconnect(target_, nullptr, this, nullptr);
  target_ = item;
  if (target_) {
    // A popup's item joins its window only when the popup opens.
    connect(target_, &QQuickItem::windowChanged, this, [this] {
      detach();
      attach();
    });
  }
  attach();
  emit target_changed();
}

void PointerEventWatcher::set_enabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  emit enabled_changed();
}

void PointerEventWatcher::attach() {
  if (!target_ || !target_->window()) return;
  window_ = target_->window();
  window_->installEventFilter(this);
}

void PointerEventWatcher::detach() {
  if (window_) window_->removeEventFilter(this);
  window_ = nullptr;
}

bool PointerEventWatcher::inside(QPointF scene_pos) const {
  // A hidden target counts as not hit, so a press over its area is reported as pressed_outside.
  if (!target_ || !target_->isVisible()) return false;
  return target_->contains(target_->mapFromScene(scene_pos));
}

bool PointerEventWatcher::eventFilter(QObject* watched, QEvent* event) {
  if (!enabled_ || watched != window_) return false;
  if (event->type() == QEvent::TouchBegin || event->type() == QEvent::TouchUpdate ||
      event->type() == QEvent::TouchEnd || event->type() == QEvent::TouchCancel) {
    const auto before = touch_ids_.size();
    auto* te = static_cast<QTouchEvent*>(event);
    for (const auto& p : te->points()) {
      // Only the press position counts: a finger that slides out stays in the set until it is
      // released, and one that slides in is not added.
      if (p.state() == QEventPoint::Pressed && inside(p.scenePosition())) touch_ids_.insert(p.id());
      if (p.state() == QEventPoint::Released) touch_ids_.remove(p.id());
    }
    if (event->type() == QEvent::TouchCancel) touch_ids_.clear();
    // Compares sizes, not ids: one finger lifted and another pressed inside in the same event
    // leave the count, and so the property, unchanged.
    if (touch_ids_.size() != before) emit touch_points_changed();
  }
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin: {
      auto* pe = static_cast<QPointerEvent*>(event);
      if (pe->pointCount() > 0) {
        if (inside(pe->point(0).scenePosition())) {
          emit pressed_inside();
        } else {
          emit pressed_outside();
        }
      }
      break;
    }
    case QEvent::MouseMove:
    case QEvent::HoverMove:
    case QEvent::TouchUpdate: {
      auto* pe = static_cast<QPointerEvent*>(event);
      if (pe->pointCount() > 0 && inside(pe->point(0).scenePosition())) emit moved_inside();
      break;
    }
    default:
      break;
  }
  return false;  // never consumes the event
}

}  // namespace velquist

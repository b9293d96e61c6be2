#include "uix/util/popup_wheel.h"

#include <QList>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>

#include <algorithm>

namespace velquist {

namespace {

constexpr const char* kName = "velquist_popup_wheel";

// Children in the order they are drawn: by z, those of one z in their order.
QList<QQuickItem*> in_paint_order(const QQuickItem* item) {
  QList<QQuickItem*> children = item->childItems();
  std::stable_sort(children.begin(), children.end(), [](const QQuickItem* a, const QQuickItem* b) { return a->z() < b->z(); });
  return children;
}

// The topmost item drawn at the point, as the window finds the items a pointer event goes to: shown and
// enabled ones only, the children of a clipping item only inside it, an item's shape its containment mask.
QQuickItem* top_item_at(QQuickItem* item, QPointF scene_pos) {
  if (!item->isVisible() || !item->isEnabled()) return nullptr;
  const bool inside = item->contains(item->mapFromScene(scene_pos));
  if (item->clip() && !inside) return nullptr;
  const QList<QQuickItem*> children = in_paint_order(item);
  auto it = children.rbegin();
  for (; it != children.rend() && (*it)->z() >= 0; ++it) {
    if (QQuickItem* hit = top_item_at(*it, scene_pos)) return hit;
  }
  if (inside) return item;
  for (; it != children.rend(); ++it) {
    if (QQuickItem* hit = top_item_at(*it, scene_pos)) return hit;
  }
  return nullptr;
}

bool is_popup_item(const QQuickItem* item) { return item->inherits("QQuickPopupItem"); }

QQuickItem* popup_item_of(QQuickItem* item) {
  while (item && !is_popup_item(item)) item = item->parentItem();
  return item;
}

// Whether the toolkit would eat a turn over the item: it lies in the topmost popup while a modal popup is
// shown beneath it.
bool eaten_over_top_popup(QQuickItem* target) {
  QQuickItem* popup_item = popup_item_of(target);
  QQuickItem* layer = popup_item ? popup_item->parentItem() : nullptr;
  if (!layer) return false;
  QList<QQuickItem*> shown;
  for (QQuickItem* child : in_paint_order(layer)) {
    if (child->isVisible() && is_popup_item(child)) shown.push_back(child);
  }
  if (shown.isEmpty() || shown.back() != popup_item) return false;
  // A popup's item has the popup as its object parent.
  return std::any_of(shown.begin(), shown.end() - 1, [](const QQuickItem* beneath) {
    return beneath->parent() && beneath->parent()->property("modal").toBool();
  });
}

}  // namespace

PopupWheel::PopupWheel(QQuickWindow* window) : QObject(window) { setObjectName(QLatin1String(kName)); }

void PopupWheel::watch(QQuickWindow* window) {
  if (!window) return;
  auto* filter = window->findChild<PopupWheel*>(QLatin1String(kName), Qt::FindDirectChildrenOnly);
  if (!filter) filter = new PopupWheel(window);
  // The filter installed last is asked first: before the popup layer's, made with the first popup.
  window->removeEventFilter(filter);
  window->installEventFilter(filter);
}

bool PopupWheel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Wheel) return false;
  auto* window = qobject_cast<QQuickWindow*>(watched);
  if (!window) return false;
  auto* wheel = static_cast<QWheelEvent*>(event);
  QQuickItem* target = top_item_at(window->contentItem(), wheel->position());
  if (!target || !eaten_over_top_popup(target)) return false;
  // Delivered by the window itself, past the popup layer's filter.
  static_cast<QObject*>(window)->event(event);
  return true;
}

}  // namespace velquist

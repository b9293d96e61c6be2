/*
 * Shares one window's pointer events among many listeners. An event filter on the window turns
 * mouse and touch events into dispatch calls, which run the subscribed handlers in order of
 * subscription. ItemPointerFollower holds a subscription for one item and moves it to another hub
 * when the item changes window.
 */
#include "uix/window_pointer.h"

#include <QMouseEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTouchEvent>
#include <algorithm>

namespace velquist {

WindowPointer* WindowPointer::of(QQuickWindow* window) {
  if (!window) return nullptr;
  // Only direct children are searched, so the hub of a window nested below this one is not taken
  // by mistake.
  if (auto* hub = window->findChild<WindowPointer*>(QString(), Qt::FindDirectChildrenOnly)) return hub;
  return new WindowPointer(window);
}

WindowPointer::WindowPointer(QQuickWindow* window) : QObject(window) {
  window->installEventFilter(this);
}

WindowPointer::Subscription::~Subscription() {
  // The guarded pointer is null once the window has deleted its hub, so a handle may outlive the
  // window.
  if (hub_) hub_->unsubscribe(id_);
}

std::unique_ptr<WindowPointer::Subscription> WindowPointer::subscribe(Fn fn) {
  const std::size_t id = ++next_id_;
  subscribers_.emplace_back(id, std::move(fn));
  return std::make_unique<Subscription>(this, id);
}

void WindowPointer::unsubscribe(std::size_t id) {
  std::erase_if(subscribers_, [id](const auto& s) { return s.first == id; });
}

void WindowPointer::dispatch(PointerKind kind, QPointF scene_pos) {
  // A copy: handlers may subscribe or unsubscribe while being told.
  std::vector<std::size_t> ids;
  ids.reserve(subscribers_.size());
  for (const auto& s : subscribers_) ids.push_back(s.first);
  for (std::size_t id : ids) {
    // The fresh lookup skips a handler that an earlier one removed; a handler added meanwhile is
    // first told at the next event.
    auto it = std::find_if(subscribers_.begin(), subscribers_.end(), [id](const auto& s) { return s.first == id; });
    if (it == subscribers_.end()) continue;
    // Calling a copy keeps the function alive if it ends its own subscription or if a new one
    // makes the vector reallocate.
    auto fn = it->second;
    fn(kind, scene_pos);
  }
}

bool WindowPointer::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseMove:
      dispatch(PointerKind::Move, static_cast<QMouseEvent*>(event)->scenePosition());
      break;
    case QEvent::MouseButtonPress:
      dispatch(PointerKind::Down, static_cast<QMouseEvent*>(event)->scenePosition());
      break;
    case QEvent::MouseButtonRelease:
      dispatch(PointerKind::Up, static_cast<QMouseEvent*>(event)->scenePosition());
      break;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd: {
      auto* touch = static_cast<QTouchEvent*>(event);
      if (touch->points().isEmpty()) break;
      const auto kind = event->type() == QEvent::TouchBegin ? PointerKind::Down
                        : event->type() == QEvent::TouchEnd ? PointerKind::Up
                                                            : PointerKind::Move;
      // Only the first touch point is followed.
      dispatch(kind, touch->points().first().scenePosition());
      break;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

ItemPointerFollower::ItemPointerFollower(QQuickItem* item, Fn fn) : item_(item), fn_(std::move(fn)) {
  if (!item) return;
  // The lambda captures this, so the destructor must disconnect it when the follower goes before
  // the item.
  window_changed_ = QObject::connect(item, &QQuickItem::windowChanged, item, [this](QQuickWindow*) { resubscribe(); });
  resubscribe();
}

ItemPointerFollower::~ItemPointerFollower() {
  QObject::disconnect(window_changed_);
}

void ItemPointerFollower::resubscribe() {
  // The old handle goes first, so an item without a window stays unsubscribed.
  subscription_.reset();
  if (!item_ || !item_->window()) return;
  subscription_ = WindowPointer::of(item_->window())->subscribe(fn_);
}

}  // namespace velquist

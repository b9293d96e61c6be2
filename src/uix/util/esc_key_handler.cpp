#include "uix/util/esc_key_handler.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMetaEnum>
#include <QMetaObject>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <vector>

namespace velquist {

namespace {

// The key handlers of one window, oldest first; a child of the window, filtering its events.
class KeyHandlerChain : public QObject {
 public:
  static constexpr const char* kName = "velquist_key_handler_chain";

  static KeyHandlerChain* of(QWindow* window, bool create) {
    auto* chain = window->findChild<KeyHandlerChain*>(QLatin1String(kName), Qt::FindDirectChildrenOnly);
    if (!chain && create) {
      chain = new KeyHandlerChain(window);
      window->installEventFilter(chain);
    }
    return chain;
  }

  // Whether the focus lies in a popup that answers Escape itself, outside the chain.
  bool focus_in_foreign_popup(QQuickWindow* window) const {
    if (!window) return false;
    for (QQuickItem* item = window->activeFocusItem(); item; item = item->parentItem()) {
      if (!item->inherits("QQuickPopupItem")) continue;
      // A popup's item has the popup as its object parent.
      const QObject* popup = item->parent();
      if (!popup || !chained(popup)) return true;
    }
    return false;
  }

  // The popup drawn topmost on the window's popup layer among those Escape closes: a dialog or menu of the
  // chain, or one of the controls' own (a drop-down's open list) whose close policy takes Escape. Tool tips
  // are passing hints: they take no key.
  QObject* top_escape_popup(QQuickWindow* window) const {
    if (!window) return nullptr;
    QQuickItem* layer = nullptr;
    for (QQuickItem* c : window->contentItem()->childItems()) {
      if (c->inherits("QQuickOverlay")) layer = c;
    }
    if (!layer) return nullptr;
    // As the layer draws them: by z, then in the order they were opened (placed on the layer).
    QList<QQuickItem*> order = layer->childItems();
    std::stable_sort(order.begin(), order.end(), [](QQuickItem* a, QQuickItem* b) { return a->z() < b->z(); });
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
      QQuickItem* item = *it;
      if (!item->isVisible() || !item->inherits("QQuickPopupItem")) continue;
      // A popup's item has the popup as its object parent; a closing popup is no longer visible.
      QObject* popup = item->parent();
      if (!popup || !popup->property("visible").toBool() || popup->inherits("QQuickToolTip")) continue;
      if (chained(popup) || closes_on_escape(popup)) return popup;
    }
    return nullptr;
  }

  static bool closes_on_escape(const QObject* popup) {
    const QMetaObject* meta = popup->metaObject();
    const int flags = meta->indexOfEnumerator("ClosePolicyFlag");
    if (flags < 0) return false;
    const int on_escape = meta->enumerator(flags).keyToValue("CloseOnEscape");
    return on_escape > 0 && (popup->property("closePolicy").toInt() & on_escape);
  }

  bool chained(const QObject* popup) const {
    return std::any_of(handlers_.begin(), handlers_.end(), [popup](EscKeyHandlerBehavior* h) { return h->esc_popup() == popup; });
  }

  void add(EscKeyHandlerBehavior* h) { handlers_.push_back(h); }
  void remove(EscKeyHandlerBehavior* h) { handlers_.erase(std::remove(handlers_.begin(), handlers_.end(), h), handlers_.end()); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != EscKeyHandlerBehavior::kEscapeKey) return false;
    auto* window = qobject_cast<QWindow*>(watched);
    auto* quick = qobject_cast<QQuickWindow*>(window);
    // A popup outside the chain that holds the focus lies above every handler's widget: the key is its own.
    if (focus_in_foreign_popup(quick)) return false;
    // The key is also that of one drawn above every dialog and menu of the chain, focus or not (a drop-down
    // keeps the focus while its list is open): Escape closes it and goes no further, as it does a dialog.
    if (QObject* top = top_escape_popup(quick); top && !chained(top)) {
      QMetaObject::invokeMethod(top, "close");
      return true;
    }
    // A handler may unbind itself or others while the key is being handled.
    const std::vector<EscKeyHandlerBehavior*> snapshot = handlers_;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
      if (std::find(handlers_.begin(), handlers_.end(), *it) == handlers_.end()) continue;
      if ((*it)->handle_key(window, key->key(), key->modifiers())) return true;
    }
    return false;
  }

 private:
  explicit KeyHandlerChain(QWindow* window) : QObject(window) { setObjectName(QLatin1String(kName)); }
  std::vector<EscKeyHandlerBehavior*> handlers_;
};

QWindow* default_window() {
  if (QWindow* w = QGuiApplication::focusWindow()) return w;
  const auto windows = QGuiApplication::topLevelWindows();
  return windows.isEmpty() ? nullptr : windows.first();
}

}  // namespace

EscKeyHandlerBehavior::~EscKeyHandlerBehavior() { disable_esc_handler(); }

void EscKeyHandlerBehavior::enable_esc_handler(QWindow* window) {
  if (bound_) return;
  if (!window) window = default_window();
  if (!window) return;
  KeyHandlerChain::of(window, true)->add(this);
  window_ = window;
  bound_ = true;
}

void EscKeyHandlerBehavior::disable_esc_handler() {
  if (!bound_) return;
  bound_ = false;
  if (window_) {
    if (auto* chain = KeyHandlerChain::of(window_, false)) chain->remove(this);
  }
  window_.clear();
}

bool EscKeyHandlerBehavior::handle_key(QWindow* window, int key, Qt::KeyboardModifiers modifiers) {
  if (key != kEscapeKey) return false;
  return on_esc_pressed(window, key, modifiers);
}

bool EscKeyHandlerBehavior::on_esc_pressed(QWindow*, int, Qt::KeyboardModifiers) { return false; }

}  // namespace velquist

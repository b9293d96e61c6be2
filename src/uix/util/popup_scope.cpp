/*
 * Keeps a process-wide list of the popups shown, in the order they were shown, and dismisses one
 * when the item it belongs to is hidden, leaves its window or is destroyed. register_shown()
 * settles the popup's window and owner, makes an entry, connects it to both objects and can bind
 * it to the window's Escape chain; register_hidden() or the popup's destruction removes the entry
 * again. Changes to the list are announced through one hub object, whose signal the other
 * instances pass on. The queries read the same list, so its order decides what covers what.
 */
#include "uix/util/popup_scope.h"

#include "uix/util/esc_key_handler.h"
#include "uix/util/popup_wheel.h"

#include <QMetaObject>
#include <QMetaProperty>

#include <algorithm>
#include <map>

namespace velquist {

namespace {

void dismiss_scoped_popup(QObject* popup) {
  const QMetaObject* meta = popup->metaObject();
  // dismiss() is tried first, as a popup may have both; one with neither method is left as it is.
  if (meta->indexOfMethod("dismiss()") >= 0) {
    QMetaObject::invokeMethod(popup, "dismiss");
  } else if (meta->indexOfMethod("close()") >= 0) {
    QMetaObject::invokeMethod(popup, "close");
  }
}

// One shown popup: what it belongs to, and its place in the window's Escape chain.
class PopupScopeEntry : public QObject, public EscKeyHandlerBehavior {
 public:
  PopupScopeEntry(QObject* popup, QQuickItem* owner, QQuickWindow* window)
      : popup_(popup), raw_popup_(popup), owner_(owner), window_(window) {}

  QObject* popup() const { return popup_; }
  const QObject* raw_popup() const { return raw_popup_; }
  QQuickItem* owner() const { return owner_; }
  QQuickWindow* window() const { return window_; }

  // Dismisses the popup once what it belongs to is no longer shown.
  void check_owner() {
    if (!popup_) return;
    // The owner's signals are connected only where an owner was known, so a null owner_ here means
    // it has been destroyed.
    if (!owner_ || !owner_->isVisible() || !owner_->window()) dismiss_scoped_popup(popup_);
  }

  bool on_esc_pressed(QWindow*, int, Qt::KeyboardModifiers) override {
    if (!popup_) return false;
    const QVariant dismiss_on_esc = popup_->property("dismiss_on_esc");
    // A popup without the property counts as dismissible. Where it is false the popup stays, yet
    // the key is still consumed and no older handler gets it.
    if (!dismiss_on_esc.isValid() || dismiss_on_esc.toBool()) dismiss_scoped_popup(popup_);
    return true;
  }
  const QObject* esc_popup() const override { return raw_popup_; }

  void keep(QMetaObject::Connection c) { connections_.push_back(std::move(c)); }
  // Runs before deleteLater(), so no signal or key reaches the entry while it waits to be deleted.
  void cut() {
    for (const auto& c : connections_) QObject::disconnect(c);
    connections_.clear();
    disable_esc_handler();
  }

 private:
  QPointer<QObject> popup_;
  const QObject* raw_popup_;  // compared only, never used: the key of the entry after the popup went
  QPointer<QQuickItem> owner_;
  QPointer<QQuickWindow> window_;
  std::vector<QMetaObject::Connection> connections_;
};

struct PopupScopeState {
  std::vector<PopupScopeEntry*> entries;  // in the order shown
  std::map<const QQuickWindow*, QPointer<QQuickItem>> screens;
};

PopupScopeState& popup_scope_state() {
  static PopupScopeState state;
  return state;
}

void remove_popup_entry(PopupScopeEntry* entry) {
  auto& entries = popup_scope_state().entries;
  const auto it = std::find(entries.begin(), entries.end(), entry);
  if (it == entries.end()) return;
  entries.erase(it);
  entry->cut();
  // Not from inside its own slot.
  entry->deleteLater();
}

// The window of the caller's item comes first, then the window given, then what the popup itself
// tells. Null remains possible: the entry is then kept without a window and takes no Escape.
QQuickWindow* popup_window_of(QObject* popup, QQuickItem* from, QQuickWindow* window) {
  if (from && from->window()) return from->window();
  if (window) return window;
  if (auto* item = qobject_cast<QQuickItem*>(popup); item && item->window()) return item->window();
  // A dialog or menu of the controls: the item it is placed on.
  if (auto* parent = popup->property("parent").value<QQuickItem*>(); parent && parent->window()) return parent->window();
  return nullptr;
}

// A popup's place in the window: an item's bounds, or a dialog's or menu's frame on the item it is placed on.
QRectF popup_window_rect(QObject* popup) {
  if (auto* item = qobject_cast<QQuickItem*>(popup)) {
    return item->isVisible() ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
  }
  auto* on = popup->property("parent").value<QQuickItem*>();
  if (!on || !popup->property("visible").toBool()) return {};
  const QRectF frame(popup->property("x").toReal(), popup->property("y").toReal(), popup->property("width").toReal(),
                     popup->property("height").toReal());
  return on->mapRectToScene(frame);
}

}  // namespace

PopupScope::PopupScope(QObject* parent) : QObject(parent) {
  connect(&hub(), &PopupScope::shown_changed, this, &PopupScope::shown_changed);
}

// The hub has a constructor of its own, because the public one calls hub() and would re-enter it
// while the_hub is still being built.
PopupScope::PopupScope(Hub) : QObject(nullptr) {}

PopupScope& PopupScope::hub() {
  static PopupScope the_hub{Hub{}};
  return the_hub;
}

void PopupScope::set_current_screen(QQuickWindow* window, QQuickItem* screen) {
  if (!window) return;
  auto& screens = popup_scope_state().screens;
  // Windows that went leave their entry behind; drop them while here.
  for (auto it = screens.begin(); it != screens.end();) {
    it = it->second.isNull() && it->first != window ? screens.erase(it) : std::next(it);
  }
  screens[window] = screen;
}

QQuickItem* PopupScope::current_screen(const QQuickWindow* window) {
  const auto& screens = popup_scope_state().screens;
  const auto it = screens.find(window);
  return it == screens.end() ? nullptr : it->second.data();
}

void PopupScope::register_shown(QObject* popup, QQuickItem* from, bool takes_escape, QQuickWindow* window) {
  if (!popup) return;
  auto& entries = popup_scope_state().entries;
  // Showing a popup twice keeps its first entry, with its owner and its place in the order. The
  // live pointer is compared, so a new popup at the address of a destroyed one is not taken for
  // it.
  for (PopupScopeEntry* e : entries) {
    if (e->popup() == popup) return;
  }
  QQuickWindow* w = popup_window_of(popup, from, window);
  QQuickItem* owner = from;
  // A popup placed on the whole window, by its content item or its overlay, names no screen, so
  // the current screen becomes its owner. Where none is set the popup has no owner, and no owner's
  // signal dismisses it.
  if (!owner || (w && (owner == w->contentItem() || owner->inherits("QQuickOverlay")))) owner = current_screen(w);

  auto* entry = new PopupScopeEntry(popup, owner, w);
  entries.push_back(entry);
  entry->keep(QObject::connect(popup, &QObject::destroyed, entry, [entry] {
    remove_popup_entry(entry);
    emit hub().shown_changed();
  }));
  if (owner) {
    entry->keep(QObject::connect(owner, &QQuickItem::visibleChanged, entry, [entry] { entry->check_owner(); }));
    entry->keep(QObject::connect(owner, &QQuickItem::windowChanged, entry, [entry] { entry->check_owner(); }));
    entry->keep(QObject::connect(owner, &QObject::destroyed, entry, [entry] { entry->check_owner(); }));
  }
  // enable_esc_handler() picks a window itself when given null, so w is checked first to keep the
  // popup off another window's chain.
  if (takes_escape && w) entry->enable_esc_handler(w);
  PopupWheel::watch(w);
  // Told again whenever it moves or changes its size (a menu opens by growing from its caller).
  const QMetaMethod changed = QMetaMethod::fromSignal(&PopupScope::shown_changed);
  for (const char* name : {"x", "y", "width", "height", "visible"}) {
    const QMetaProperty p = popup->metaObject()->property(popup->metaObject()->indexOfProperty(name));
    if (p.isValid() && p.hasNotifySignal()) entry->keep(QObject::connect(popup, p.notifySignal(), &hub(), changed));
  }
  emit hub().shown_changed();
}

void PopupScope::register_hidden(QObject* popup) {
  if (!popup) return;
  // A copy, because remove_popup_entry() erases from the list during the loop. raw_popup() still
  // matches after the popup's QPointer was cleared.
  const auto entries = popup_scope_state().entries;
  bool removed = false;
  for (PopupScopeEntry* e : entries) {
    if (e->raw_popup() != popup) continue;
    remove_popup_entry(e);
    removed = true;
  }
  if (removed) emit hub().shown_changed();
}

std::vector<QObject*> PopupScope::shown_popups(const QQuickWindow* window) {
  std::vector<QObject*> out;
  for (PopupScopeEntry* e : popup_scope_state().entries) {
    if (e->popup() && e->window() == window) out.push_back(e->popup());
  }
  return out;
}

bool PopupScope::covered(const QObject* popup) {
  const auto& entries = popup_scope_state().entries;
  const auto it = std::find_if(entries.begin(), entries.end(),
                               [popup](const PopupScopeEntry* e) { return popup && e->raw_popup() == popup; });
  if (it == entries.end()) return false;
  const QQuickWindow* window = (*it)->window();
  // Only later entries in the same window count, and of those only dialogs and menus, which are
  // not items themselves. With dialog A, menu B and item C shown in that order, A is covered by B,
  // but B is not covered by C.
  return std::any_of(std::next(it), entries.end(), [window](const PopupScopeEntry* e) {
    return e->popup() && e->window() == window && !qobject_cast<QQuickItem*>(e->popup());
  });
}

std::vector<QRectF> PopupScope::dialog_rects(const QQuickWindow* window) {
  std::vector<QRectF> out;
  for (PopupScopeEntry* e : popup_scope_state().entries) {
    QObject* popup = e->popup();
    if (!popup || e->window() != window || qobject_cast<QQuickItem*>(popup)) continue;
    const QRectF r = popup_window_rect(popup);
    if (!r.isEmpty()) out.push_back(r);
  }
  return out;
}

QVariantList PopupScope::dialog_rects_of(QQuickItem* in_window) const {
  QVariantList out;
  if (!in_window || !in_window->window()) return out;
  for (const QRectF& r : dialog_rects(in_window->window())) out << r;
  return out;
}

QObject* PopupScope::shown_named(QQuickItem* in_window, const QString& name) const {
  if (!in_window || !in_window->window()) return nullptr;
  QObject* found = nullptr;
  for (QObject* popup : shown_popups(in_window->window())) {
    // The loop does not stop at the first match: among popups of one name the one shown last wins.
    if (popup->objectName() == name) found = popup;
  }
  return found;
}

QString PopupScope::name_of(const QObject* popup) {
  if (!popup) return {};
  const QString title = popup->property("title").toString();
  // A title of blanks only counts as none; the search goes on with the object name, the content's
  // name, then the class name.
  if (!title.trimmed().isEmpty()) return title;
  if (!popup->objectName().isEmpty()) return popup->objectName();
  if (auto* content = popup->property("content").value<QObject*>(); content && !content->objectName().isEmpty()) {
    return content->objectName();
  }
  return QString::fromLatin1(popup->metaObject()->className());
}

}  // namespace velquist

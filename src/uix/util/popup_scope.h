#pragma once
// What is shown above the screens (dialogs, dropdown menus, corner menus and bubbles) and what each
// belongs to. A popup registers itself while it is shown, naming the item it was opened from: a menu's
// caller, a bubble's widget, the item a dialog is declared in. A popup opened on the window itself (the
// dialog functions place their dialogs there) belongs to the screen the window shows at that moment. A
// popup goes (its dismiss()) as soon as what it belongs to is hidden, leaves the window or is destroyed,
// so leaving a screen or a tab by any route takes its dialogs, menus and tips with it.
//
// What is shown, and where, is told by `shown_changed` (a popup shown or gone, or moved or resized while
// shown): the window's notices keep clear of the dialogs and menus, a screen makes room for its tip.
//
// Escape: a popup shown with `takes_escape` is the newest handler of its window's Escape key (last in,
// first out, see esc_key_handler.h) until it is no longer shown; Escape dismisses it unless its
// `dismiss_on_esc` is false, and goes no further in either case.
//
// A window that shows a popup gets the wheel hand-over of popup_wheel.h: a list in a popup above a modal
// dialog scrolls.
//
// GUI thread only.
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace velquist {

class PopupScope : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  explicit PopupScope(QObject* parent = nullptr);

  // The screen the window shows: popups opened on the window from now on belong to it. The screen
  // manager sets it before it shows the screen.
  static void set_current_screen(QQuickWindow* window, QQuickItem* screen);
  static QQuickItem* current_screen(const QQuickWindow* window);

  // Registers a shown popup (a second call while it is registered does nothing). `from` is the item it
  // belongs to; none, the window's content item or its overlay stand for the window's current screen.
  // `window` is the popup's window when `from` cannot tell (none: from's window).
  static void register_shown(QObject* popup, QQuickItem* from, bool takes_escape, QQuickWindow* window = nullptr);
  // The popup is no longer shown (closed, removed or being destroyed).
  static void register_hidden(QObject* popup);

  // The popups shown in the window, in the order they were shown.
  static std::vector<QObject*> shown_popups(const QQuickWindow* window);
  // Whether a dialog or menu shown after the popup, in its window, is still shown (bubbles left out): one
  // opened from it, or a question asked over it. False for a popup not shown.
  static bool covered(const QObject* popup);
  // Where the dialogs and menus shown in the window lie, in its coordinates (bubbles left out: they stand
  // beside what they explain).
  static std::vector<QRectF> dialog_rects(const QQuickWindow* window);
  // How the popup is named to a person or a test: its title, else its object name, else its content's
  // object name, else its class.
  static QString name_of(const QObject* popup);

  // The same for QML: PopupScope.shown(dialog, dialog.parent, true) from a popup's aboutToShow,
  // PopupScope.hidden(dialog) from its closed.
  Q_INVOKABLE void shown(QObject* popup, QQuickItem* from, bool takes_escape) {
    register_shown(popup, from, takes_escape);
  }
  Q_INVOKABLE void hidden(QObject* popup) { register_hidden(popup); }
  // dialog_rects of the item's window, as rects.
  Q_INVOKABLE QVariantList dialog_rects_of(QQuickItem* in_window) const;
  // The popup of that object name shown in the item's window, or none.
  Q_INVOKABLE QObject* shown_named(QQuickItem* in_window, const QString& name) const;

 signals:
  void shown_changed();

 private:
  struct Hub {};
  explicit PopupScope(Hub);
  // The one instance every change is told on; each instance the engines make passes it on.
  static PopupScope& hub();
};

}  // namespace velquist

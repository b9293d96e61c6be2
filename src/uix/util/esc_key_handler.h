#pragma once
// Escape-key handling for dialogs, menus, the side menu and the application: each enabled handler is
// bound to its window's key chain; the window asks its handlers from the most recently bound to the
// oldest and stops at the first that answers true, so only the newest open dialog (or menu) that
// consumes Escape reacts to it. While the focus lies in an open popup of the controls that has no
// handler in the chain, the key goes to that popup and no handler is asked; one drawn above every popup of
// the chain that closes on Escape (a combo box's list, which leaves the focus on the combo box) is closed,
// and no handler is asked either.
#include <QPointer>
#include <QWindow>

namespace velquist {

class EscKeyHandlerBehavior {
 public:
  static constexpr int kEscapeKey = Qt::Key_Escape;

  EscKeyHandlerBehavior() = default;
  virtual ~EscKeyHandlerBehavior();
  EscKeyHandlerBehavior(const EscKeyHandlerBehavior&) = delete;
  EscKeyHandlerBehavior& operator=(const EscKeyHandlerBehavior&) = delete;

  // Binds the handler to the window's key chain once (no effect while bound). Without a window: the
  // application's focus window, else its first top-level window.
  void enable_esc_handler(QWindow* window = nullptr);
  // Unbinds it when bound.
  void disable_esc_handler();
  bool esc_handler_bound() const { return bound_; }

  // The keyboard handler: Escape goes to on_esc_pressed and its answer is returned; any other key
  // answers false.
  bool handle_key(QWindow* window, int key, Qt::KeyboardModifiers modifiers);
  // Answers true when it consumed the key; the default does not.
  virtual bool on_esc_pressed(QWindow* window, int key, Qt::KeyboardModifiers modifiers);
  // The dialog or menu (a popup of the controls) this handler answers for, if any: while the focus
  // lies in it, the key still goes through the chain, so a popup shown above it comes first.
  virtual const QObject* esc_popup() const { return nullptr; }

 private:
  QPointer<QWindow> window_;
  bool bound_ = false;
};

}  // namespace velquist

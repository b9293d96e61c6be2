#pragma once
// Short notices ("toasts") at the bottom of the window: any code calls toast(text); the window's
// ToastOverlay shows each text for its time on the frame clock (duration_for: longer texts stay longer),
// one after another, above the screens, dialogs and menus. A notice raised before the window exists waits
// for it; one that is already shown or waiting is not queued again; of a long backlog only the newest
// MAX_WAITING wait (older ones no longer hold). A tap on the notice keeps it until a second tap, or until the
// user presses anything else.
//
// A notice about a state carries that state's key ("link", "store-upgrade"): a newer notice of the same key
// takes the place of the one waiting or shown, and the owner of the state withdraws its notices when the
// state ends, so nothing is shown about a state that has passed. Every notice is logged. Texts are shown
// as plain text. GUI thread (toast() and withdraw_toast(): any thread).
//
// A notice keeps clear of the dialogs and menus shown (toast_place): a press aimed at their buttons never
// lands on it. A press on a notice the user could read is the notice's, never that of a control it hides;
// one where it has only just come was aimed at what lay there before, and goes there (ToastOverlay.qml).
#include "util/frame_clock.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <deque>
#include <vector>

class QQmlEngine;
class QJSEngine;

namespace velquist {

// Where a notice's box of size `notice` goes in a window of size `window` (y grows downwards): centred
// across with its bottom edge `margin` above the window's bottom, unless that lies over one of `avoid` (the
// dialogs and menus shown); then the place nearest to that one that is clear of them all by `gap`: beside,
// below or above one of them, or at the window's top. No place is clear: the usual one.
QPointF toast_place(QSizeF window, QSizeF notice, double margin, double gap, const std::vector<QRectF>& avoid);

class Toast : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // The notice on screen; it stays while the notice fades out.
  Q_PROPERTY(QString text READ text NOTIFY changed)
  // Whether the notice is shown (false while it fades out and between two notices).
  Q_PROPERTY(bool showing READ showing NOTIFY changed)
  // The user tapped the notice: it stays until a second tap.
  Q_PROPERTY(bool kept READ kept NOTIFY changed)

 public:
  // Time on screen: long enough to notice a short text, and to read a long one at an easy pace.
  static constexpr double MIN_DURATION = 2.5;      // s a notice stays at least
  static constexpr double READING_START = 1.0;     // s to turn to the notice before reading it
  static constexpr double SECONDS_PER_WORD = 0.2;  // s to read one word
  static constexpr double MAX_DURATION = 8.0;      // s a notice stays at most, unless tapped
  static constexpr double GAP = 0.3;               // s between two notices: the first fades out
  static constexpr int MAX_WAITING = 5;

  // How long the text stays on screen.
  static double duration_for(const QString& text);

  // The one instance, shared by C++ and every engine.
  static Toast* instance();
  static Toast* create(QQmlEngine*, QJSEngine*);

  // Raises a notice; with a key, it replaces the notice of that key waiting or shown.
  Q_INVOKABLE void show(const QString& text, const QString& key = {});
  // The state of that key has ended: its notice waiting goes, and its notice shown goes now.
  void withdraw(const QString& key);
  // A tap on the notice shown: the first keeps it, the second lets it go.
  Q_INVOKABLE void tap();
  // The user pressed elsewhere: a notice kept goes.
  Q_INVOKABLE void let_go();
  // The window's overlay announces itself; notices are shown while one exists.
  Q_INVOKABLE void add_overlay(QObject* overlay);
  // toast_place for QML; `avoid` holds rects.
  Q_INVOKABLE QPointF place(QSizeF window, QSizeF notice, double margin, double gap, const QVariantList& avoid) const;

  QString text() const { return text_; }
  bool showing() const { return state_ == State::Showing; }
  bool kept() const { return kept_; }
  std::vector<QString> waiting() const;
  // Forgets every notice shown and waiting (a new application in the same process).
  void reset();

 protected:
  // While a notice is kept: a press in a window of an overlay, away from the notice, lets it go.
  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  // Every notice as it is raised.
  void shown(const QString& text);
  void changed();

 private:
  enum class State { Idle, Showing, Gap };
  struct Notice {
    QString text;
    QString key;  // empty: about no state
  };
  // Private, and not inherited from QObject (an inherited constructor keeps its public access): a type the
  // QML engine can construct gets an instance of its own per engine, which no notice would reach; this way
  // every engine takes the one instance through create().
  Toast() = default;
  void next();
  // Shows the notice now, for its time.
  void show_now(Notice notice);
  void end_shown();
  void overlay_gone(QObject* overlay);
  // Keeps the notice shown, or lets it be kept no more; the application's presses are watched meanwhile.
  void set_kept(bool kept);

  State state_ = State::Idle;
  QString text_;
  QString key_;  // of the notice shown
  bool kept_ = false;
  std::deque<Notice> waiting_;
  std::vector<QPointer<QObject>> overlays_;
  ClockEventPtr event_;
};

// Shows the text from any thread (posted to the GUI thread) and logs it; with a key, as the newest notice
// about that state.
void toast(const QString& text, const QString& key = {});
// The state of that key has ended; from any thread (posted to the GUI thread, after the notices raised
// before it).
void withdraw_toast(const QString& key);

}  // namespace velquist

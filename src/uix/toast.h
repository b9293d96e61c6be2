#pragma once
// Short notices ("toasts") at the bottom of the window: any code calls toast(text); the window's
// ToastOverlay shows each text for DURATION seconds of the frame clock, one after another, above the
// screens, dialogs and menus. A notice raised before the window exists waits for it; one that is already
// shown or waiting is not queued again; of a long backlog only the newest MAX_WAITING wait (older ones no
// longer hold). Every notice is logged. Texts are shown as plain text. GUI thread (toast(): any thread).
#include "util/frame_clock.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <deque>
#include <vector>

class QQmlEngine;
class QJSEngine;

namespace velquist {

class Toast : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // The notice on screen; it stays while the notice fades out.
  Q_PROPERTY(QString text READ text NOTIFY changed)
  // Whether the notice is shown (false while it fades out and between two notices).
  Q_PROPERTY(bool showing READ showing NOTIFY changed)

 public:
  static constexpr double DURATION = 2.5;  // s a notice stays
  static constexpr double GAP = 0.3;       // s between two notices: the first fades out
  static constexpr int MAX_WAITING = 5;

  // The one instance, shared by C++ and every engine.
  static Toast* instance();
  static Toast* create(QQmlEngine*, QJSEngine*);

  Q_INVOKABLE void show(const QString& text);
  // The window's overlay announces itself; notices are shown while one exists.
  Q_INVOKABLE void add_overlay(QObject* overlay);

  QString text() const { return text_; }
  bool showing() const { return state_ == State::Showing; }
  std::vector<QString> waiting() const { return {waiting_.begin(), waiting_.end()}; }
  // Forgets every notice shown and waiting (a new application in the same process).
  void reset();

 signals:
  // Every notice as it is raised.
  void shown(const QString& text);
  void changed();

 private:
  enum class State { Idle, Showing, Gap };
  // Private, and not inherited from QObject (an inherited constructor keeps its public access): a type the
  // QML engine can construct gets an instance of its own per engine, which no notice would reach; this way
  // every engine takes the one instance through create().
  Toast() = default;
  void next();
  void end_shown();
  void overlay_gone(QObject* overlay);

  State state_ = State::Idle;
  QString text_;
  std::deque<QString> waiting_;
  std::vector<QPointer<QObject>> overlays_;
  ClockEventPtr event_;
};

// Shows the text from any thread (posted to the GUI thread) and logs it.
void toast(const QString& text);

}  // namespace velquist

#pragma once
// A button whose release waits for its minimum pressed time: press() comes at once, release() no sooner
// than min_state_time after the press, together with the return to the normal state. A touch that ends
// outside the button releases nothing unless always_release is set.
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>

#include "util/frame_clock.h"

namespace velquist {

class BetterButtonBehavior : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString state READ state NOTIFY stateChanged)
  Q_PROPERTY(bool down READ down NOTIFY stateChanged)
  Q_PROPERTY(double min_state_time READ min_state_time WRITE set_min_state_time NOTIFY min_state_timeChanged)
  Q_PROPERTY(bool always_release READ always_release WRITE set_always_release NOTIFY always_releaseChanged)
  Q_PROPERTY(bool release_pending READ release_pending NOTIFY release_pendingChanged)

 public:
  // The toolkit's minimum time a button shows its pressed state.
  static constexpr double DEFAULT_MIN_STATE_TIME = 0.035;

  explicit BetterButtonBehavior(QObject* parent = nullptr) : QObject(parent) {}
  ~BetterButtonBehavior() override;

  QString state() const { return down_ ? QStringLiteral("down") : QStringLiteral("normal"); }
  bool down() const { return down_; }
  double min_state_time() const { return min_state_time_; }
  void set_min_state_time(double v);
  bool always_release() const { return always_release_; }
  void set_always_release(bool v);
  bool release_pending() const { return pending_ && pending_->is_active(); }

  // Touch handlers; each returns whether the touch was handled. `inside`: the touch lies on the button.
  Q_INVOKABLE virtual bool touch_down(bool inside);
  Q_INVOKABLE bool touch_move() const { return touching_; }
  Q_INVOKABLE bool touch_up(bool inside);
  // Cancels a pending delayed release without dispatching release().
  Q_INVOKABLE void cancel_event();

 signals:
  void press();
  void release();
  void stateChanged();
  void min_state_timeChanged();
  void always_releaseChanged();
  void release_pendingChanged();

 protected:
  bool begin_press(bool inside);

 private:
  void set_down(bool d);
  void do_release();

  bool down_ = false;
  bool touching_ = false;
  double min_state_time_ = DEFAULT_MIN_STATE_TIME;
  bool always_release_ = false;
  double press_time_ = 0;
  ClockEventPtr pending_;
};

// The touch switch: under "grab" a touch inside the widget is swallowed, under "ignore" it passes to the
// widgets behind, under "process" the widget handles it; any other value passes it on unhandled.
enum class TouchDecision { Process, Grab, Ignore };
TouchDecision touch_decision(const QString& touch_behavior, bool inside);

class DeactivableTouchBehavior : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString touch_behavior READ touch_behavior WRITE set_touch_behavior NOTIFY touch_behaviorChanged)
  // Whether the widget takes touches at all ("grab" or "process"), and whether it reacts to them.
  Q_PROPERTY(bool takes_touches READ takes_touches NOTIFY touch_behaviorChanged)
  Q_PROPERTY(bool processes READ processes NOTIFY touch_behaviorChanged)

 public:
  using QObject::QObject;
  QString touch_behavior() const { return touch_behavior_; }
  void set_touch_behavior(const QString& v) {
    if (v == touch_behavior_) return;
    touch_behavior_ = v;
    emit touch_behaviorChanged();
  }
  bool takes_touches() const { return touch_decision(touch_behavior_, true) != TouchDecision::Ignore; }
  bool processes() const { return touch_decision(touch_behavior_, true) == TouchDecision::Process; }

 signals:
  void touch_behaviorChanged();

 private:
  QString touch_behavior_ = QStringLiteral("process");
};

}  // namespace velquist

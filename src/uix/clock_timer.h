#pragma once
// Timers for QML that run on the application's frame clock, so widget tests can drive them with the
// manual clock instead of waiting in real time.
#include "util/frame_clock.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace velquist {

// A one-shot (or repeating) timer: interval in seconds; start() restarts it from now.
class ClockTimer : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double interval READ interval WRITE set_interval NOTIFY interval_changed)
  Q_PROPERTY(bool repeat READ repeat WRITE set_repeat NOTIFY repeat_changed)
  Q_PROPERTY(bool running READ running NOTIFY running_changed)

 public:
  explicit ClockTimer(QObject* parent = nullptr) : QObject(parent) {}
  ~ClockTimer() override { cancel_event(); }

  double interval() const { return interval_; }
  void set_interval(double seconds);
  bool repeat() const { return repeat_; }
  void set_repeat(bool repeat);
  bool running() const { return event_ && event_->is_active(); }

  // Stops a pending run and starts again with the current interval.
  Q_INVOKABLE void start();
  Q_INVOKABLE void stop();

 signals:
  void triggered();
  void interval_changed();
  void repeat_changed();
  void running_changed();

 private:
  void cancel_event();
  double interval_ = 0;
  bool repeat_ = false;
  ClockEventPtr event_;
  unsigned generation_ = 0;
};

// Any number of pending one-shot runs of the same action, cancelled together: a bubble's scheduled
// dismissals, which must all go when the bubble is dismissed.
class ClockScheduler : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int pending READ pending NOTIFY pending_changed)

 public:
  explicit ClockScheduler(QObject* parent = nullptr) : QObject(parent) {}
  ~ClockScheduler() override {
    for (auto& e : events_) e->cancel();
  }

  // Emits fired() once, `seconds` later.
  Q_INVOKABLE void schedule(double seconds);
  Q_INVOKABLE void cancel_all();
  int pending() const;

 signals:
  void fired();
  void pending_changed();

 private:
  std::vector<ClockEventPtr> events_;
};

}  // namespace velquist

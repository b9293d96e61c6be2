#pragma once
// A re-armable frame-clock trigger for QML: fired() comes `delay` seconds after arm(); arming again while
// armed keeps the first deadline, so restart() (cancel, then arm) makes the delay count from the latest call.
#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <memory>

#include "util/frame_clock.h"

namespace velquist {

class ClockTrigger : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double delay READ delay WRITE set_delay NOTIFY delayChanged)

 public:
  explicit ClockTrigger(QObject* parent = nullptr) : QObject(parent) {}
  ~ClockTrigger() override { cancel(); }
  double delay() const { return delay_; }
  void set_delay(double d) {
    if (d == delay_) return;
    cancel();
    delay_ = d;
    trigger_.reset();
    emit delayChanged();
  }
  Q_INVOKABLE void arm();
  Q_INVOKABLE void cancel() {
    if (trigger_) trigger_->cancel();
  }
  Q_INVOKABLE void restart() {
    cancel();
    arm();
  }
  Q_INVOKABLE bool armed() const { return trigger_ && trigger_->is_armed(); }

 signals:
  void fired();
  void delayChanged();

 private:
  double delay_ = 0;
  std::shared_ptr<Trigger> trigger_;
};

}  // namespace velquist

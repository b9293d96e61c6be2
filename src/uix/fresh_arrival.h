#pragma once
// What has just appeared on screen (a tip, a notice) is `fresh` for REACTION_TIME on the frame clock: a
// press that lands on it that soon was aimed at what lay under the pointer before it came, as nobody
// reacts to a thing faster, so while it is fresh the tip or notice lets presses through to what lies
// beneath, as if it were not there. Later presses are its own. GUI thread.
//
//   FreshArrival { id: arrival }
//   enabled: !arrival.fresh          // a disabled item takes no press: it goes beneath
//   function placed() { arrival.appeared() }
#include "util/frame_clock.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace velquist {

class FreshArrival : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool fresh READ fresh NOTIFY fresh_changed)

 public:
  // s from seeing something appear to a press aimed at it.
  static constexpr double REACTION_TIME = 0.5;

  explicit FreshArrival(QObject* parent = nullptr) : QObject(parent) {}
  ~FreshArrival() override;

  bool fresh() const { return fresh_; }
  // It appeared (or appeared again, elsewhere): fresh for REACTION_TIME from now.
  Q_INVOKABLE void appeared();
  // It went: nothing is fresh any more.
  Q_INVOKABLE void gone();

 signals:
  void fresh_changed();

 private:
  void set_fresh(bool fresh);
  bool fresh_ = false;
  ClockEventPtr settled_;
  unsigned arrivals_ = 0;
};

}  // namespace velquist

#pragma once
// What has just appeared on screen (a tip, a notice) is `fresh` for REACTION_TIME on the frame clock: a
// press that lands on it that soon was aimed at what lay under the pointer before it came, as nobody
// reacts to a thing faster, so while it is fresh the tip or notice lets presses through to what lies
// beneath, as if it were not there. Later presses are its own. GUI thread.
//
//   FreshArrival { id: arrival }
//   enabled: !arrival.fresh          // a disabled item takes no press: it goes beneath
//   function placed() { arrival.appeared() }
//
// Something that moves or grows while shown (a notice placed clear of a dialog, a longer text in its place)
// tells where it lies with cover(): only what it newly covers is fresh, point by point (fresh_at), so a
// press on a part the user has seen for a while stays its own.
#include "util/frame_clock.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace velquist {

class FreshArrival : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // Some part of it appeared less than REACTION_TIME ago (all of it, after appeared()).
  Q_PROPERTY(bool fresh READ fresh NOTIFY fresh_changed)

 public:
  // s from seeing something appear to a press aimed at it.
  static constexpr double REACTION_TIME = 0.5;

  explicit FreshArrival(QObject* parent = nullptr) : QObject(parent) {}
  ~FreshArrival() override;

  bool fresh() const { return whole_fresh_ || any_unsettled(); }
  // It appeared (or appeared again, elsewhere): fresh for REACTION_TIME from now.
  Q_INVOKABLE void appeared();
  // It went: nothing is fresh any more.
  Q_INVOKABLE void gone();
  // It lies at `rect` now (in the coordinates fresh_at is asked in; empty: nowhere).
  Q_INVOKABLE void cover(QRectF rect);
  // Whether a press at `point` lands on a part of it that has not lain there for REACTION_TIME: one it
  // covered only lately (or all of it, while freshly appeared()).
  Q_INVOKABLE bool fresh_at(QPointF point) const;

 signals:
  void fresh_changed();

 private:
  struct Cover {
    QRectF rect;
    unsigned id;
    bool settled;  // lain there for REACTION_TIME
  };
  bool any_unsettled() const;
  void settle(unsigned id);
  void tell_if_changed(bool was_fresh);

  bool whole_fresh_ = false;
  ClockEventPtr settled_;
  unsigned arrivals_ = 0;
  // Where it lay since the last place it settled in, oldest first.
  std::vector<Cover> covers_;
  std::vector<ClockEventPtr> cover_events_;
  unsigned covers_made_ = 0;
};

}  // namespace velquist

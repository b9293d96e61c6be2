#include "uix/fresh_arrival.h"

#include <QPointer>

namespace velquist {

FreshArrival::~FreshArrival() {
  if (settled_) settled_->cancel();
}

void FreshArrival::appeared() {
  if (settled_) settled_->cancel();
  // Only the latest arrival's time ends the freshness: a callback of an earlier one may already be queued.
  const unsigned arrival = ++arrivals_;
  QPointer<FreshArrival> self(this);
  settled_ = frame_clock().schedule_once(
      [self, arrival](double) {
        if (self && self->arrivals_ == arrival) self->set_fresh(false);
      },
      REACTION_TIME);
  set_fresh(true);
}

void FreshArrival::gone() {
  ++arrivals_;
  if (settled_) settled_->cancel();
  settled_.reset();
  set_fresh(false);
}

void FreshArrival::set_fresh(bool fresh) {
  if (fresh == fresh_) return;
  fresh_ = fresh;
  emit fresh_changed();
}

}  // namespace velquist

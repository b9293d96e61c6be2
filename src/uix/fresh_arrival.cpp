#include "uix/fresh_arrival.h"

#include <QPointer>

#include <algorithm>

namespace velquist {

FreshArrival::~FreshArrival() {
  if (settled_) settled_->cancel();
  for (const ClockEventPtr& e : cover_events_) e->cancel();
}

void FreshArrival::appeared() {
  const bool was = fresh();
  if (settled_) settled_->cancel();
  // Only the latest arrival's time ends the freshness: a callback of an earlier one may already be queued.
  const unsigned arrival = ++arrivals_;
  QPointer<FreshArrival> self(this);
  settled_ = frame_clock().schedule_once(
      [self, arrival](double) {
        if (!self || self->arrivals_ != arrival) return;
        const bool before = self->fresh();
        self->whole_fresh_ = false;
        self->tell_if_changed(before);
      },
      REACTION_TIME);
  whole_fresh_ = true;
  tell_if_changed(was);
}

void FreshArrival::gone() {
  const bool was = fresh();
  ++arrivals_;
  if (settled_) settled_->cancel();
  settled_.reset();
  whole_fresh_ = false;
  for (const ClockEventPtr& e : cover_events_) e->cancel();
  cover_events_.clear();
  covers_.clear();
  tell_if_changed(was);
}

void FreshArrival::cover(QRectF rect) {
  if (!covers_.empty() && covers_.back().rect == rect) return;
  const bool was = fresh();
  const unsigned id = ++covers_made_;
  covers_.push_back({rect, id, false});
  std::erase_if(cover_events_, [](const ClockEventPtr& e) { return !e->is_active(); });
  QPointer<FreshArrival> self(this);
  cover_events_.push_back(frame_clock().schedule_once(
      [self, id](double) {
        if (self) self->settle(id);
      },
      REACTION_TIME));
  tell_if_changed(was);
}

void FreshArrival::settle(unsigned id) {
  const auto it = std::find_if(covers_.begin(), covers_.end(), [id](const Cover& c) { return c.id == id; });
  if (it == covers_.end()) return;
  const bool was = fresh();
  it->settled = true;
  // What it covered before the place it has now lain in for the whole reaction time no longer matters.
  covers_.erase(covers_.begin(), it);
  tell_if_changed(was);
}

bool FreshArrival::any_unsettled() const {
  return std::any_of(covers_.begin(), covers_.end(), [](const Cover& c) { return !c.settled; });
}

bool FreshArrival::fresh_at(QPointF point) const {
  if (whole_fresh_) return true;
  if (covers_.empty()) return false;
  // Seen there for the reaction time: the oldest place kept, settled, lay over the point (it did a reaction
  // time ago), and so did every place since.
  if (!covers_.front().settled) return true;
  return std::any_of(covers_.begin(), covers_.end(), [&](const Cover& c) { return !c.rect.contains(point); });
}

void FreshArrival::tell_if_changed(bool was_fresh) {
  if (fresh() != was_fresh) emit fresh_changed();
}

}  // namespace velquist

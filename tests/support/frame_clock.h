#pragma once
// The manual frame clock installed as the program's clock for a scope (a fixture, a test, a block), and the
// clock installed before put back when the scope ends, however the test ends: no clock is left dangling
// for the next suite. Time moves only through advance() and tick().
//
// Declared as a fixture member, it is installed when the member is built and taken out when it is
// destroyed: members declared after it are built and destroyed with it installed.
#include "util/frame_clock.h"

namespace velquist::test {

class ScopedFrameClock : public ManualFrameClock {
 public:
  ScopedFrameClock() : previous_(&frame_clock()) { set_frame_clock(this); }
  ~ScopedFrameClock() override { set_frame_clock(previous_); }
  ScopedFrameClock(const ScopedFrameClock&) = delete;
  ScopedFrameClock& operator=(const ScopedFrameClock&) = delete;

 private:
  FrameClock* previous_;
};

}  // namespace velquist::test

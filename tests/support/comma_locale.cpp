/*
 * Switches LC_NUMERIC through numbers_, then prints 0.25 to prove the comma took effect, and
 * restores the old locale when it did not.
 */
#include "support/comma_locale.h"

#include <clocale>
#include <cstdio>

namespace velquist::test {

ScopedCommaLocale::ScopedCommaLocale() : numbers_(LC_NUMERIC) {
  why_not_ = numbers_.set();
  if (!why_not_.empty()) return;
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", 0.25);
  active_ = std::string(text) == "0,25";
  if (!active_) {
    why_not_ = "the compiled locale writes 0.25 as " + std::string(text);
    numbers_.restore();
  }
}

}  // namespace velquist::test

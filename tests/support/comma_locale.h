#pragma once
// The C library's number conventions of a decimal-comma locale for one scope, as the toolkit sets them when
// the user's environment says LANG=de_DE.UTF-8: strtod, atof, printf("%f"), std::stod and std::to_string then
// read and write "0,25". The locale is compiled once per process with localedef into a temporary folder
// (given to the C library as LOCPATH), so no installed locale is needed; where it cannot be made, active()
// is false and the test skips. Only LC_NUMERIC changes, for the whole process (worker threads included);
// the destructor puts back what was there. Not for tests whose threads read the environment meanwhile.
#include "support/german_locale.h"

#include <string>

namespace velquist::test {

class ScopedCommaLocale {
 public:
  ScopedCommaLocale();
  ScopedCommaLocale(const ScopedCommaLocale&) = delete;
  ScopedCommaLocale& operator=(const ScopedCommaLocale&) = delete;

  // True when the decimal comma is in force (the C library writes 0.25 as "0,25").
  bool active() const { return active_; }
  // Why it is not, for the skip message.
  const std::string& why_not() const { return why_not_; }

 private:
  bool active_ = false;
  ScopedGermanCategory numbers_;
  std::string why_not_;
};

}  // namespace velquist::test

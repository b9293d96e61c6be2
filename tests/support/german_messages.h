#pragma once
// The C library's messages in German for one scope, as the toolkit sets them when the user's environment
// says LANG=de_DE.UTF-8: strerror(ENOENT) then reads "Datei oder Verzeichnis nicht gefunden". The locale's
// messages category is compiled once per process (german_locale.h) into a temporary folder (given to the C
// library as LOCPATH); the German texts are the C library's installed translations. Where either is
// missing, active() is false and the test skips. Only LC_MESSAGES changes, for the whole process; the
// destructor puts back what was there. Like comma_locale.h, for tests whose threads do not read it meanwhile.
#include "support/german_locale.h"

#include <string>

namespace velquist::test {

class ScopedGermanMessages {
 public:
  ScopedGermanMessages();
  ScopedGermanMessages(const ScopedGermanMessages&) = delete;
  ScopedGermanMessages& operator=(const ScopedGermanMessages&) = delete;

  // True when the C library says its reasons in German.
  bool active() const { return active_; }
  // Why it does not, for the skip message.
  const std::string& why_not() const { return why_not_; }
  // The folder to hand to a program as LOCPATH with LC_MESSAGES=de_DE.UTF-8, for it to run under the same
  // messages (empty when it could not be made). Not with LANG: the other categories are not compiled, and
  // the C library refuses a locale of which one category is missing whole.
  static std::string locale_path();

 private:
  bool active_ = false;
  ScopedGermanCategory messages_;
  std::string why_not_;
};

}  // namespace velquist::test

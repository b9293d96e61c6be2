#pragma once
// The German locale's number and message conventions for the process, as the toolkit sets them when the
// user's environment says LANG=de_DE.UTF-8. The two categories are compiled once per process with localedef
// into a temporary folder (given to the C library as LOCPATH), so no installed locale is needed; the German
// message texts are the C library's installed translations. Used by comma_locale.h and german_messages.h.
#include <string>

namespace velquist::test {

// The compiled locale's name in its folder.
inline constexpr const char* GERMAN_LOCALE_NAME = "de_DE.UTF-8";

// The folder holding the compiled locale, made on first use; empty with the reason when localedef could not.
struct CompiledGermanLocale {
  std::string path;
  std::string error;
};
const CompiledGermanLocale& compiled_german_locale();

// One category (LC_NUMERIC, LC_MESSAGES) of the compiled locale set for the whole process for one scope;
// the destructor puts back what was there. set() says why it could not, or nothing.
class ScopedGermanCategory {
 public:
  explicit ScopedGermanCategory(int category) : category_(category) {}
  ~ScopedGermanCategory() { restore(); }
  ScopedGermanCategory(const ScopedGermanCategory&) = delete;
  ScopedGermanCategory& operator=(const ScopedGermanCategory&) = delete;

  std::string set();
  void restore();

 private:
  int category_;
  bool set_ = false;
  std::string previous_;
};

}  // namespace velquist::test

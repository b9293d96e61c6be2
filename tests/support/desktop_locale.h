#pragma once
// The desktop's locale as Qt's locale names it (QLocale's default, which the program reads where it shows or
// reads numbers, dates and files the user's way) set for one scope: "de_DE" as a program started with
// LANG=de_DE.UTF-8 has it, whether or not the C library has that locale. The runner starts every test on a
// bare C desktop; the destructor puts back the one before. GUI thread only.
#include <QLocale>

namespace velquist::test {

class ScopedDesktop {
 public:
  explicit ScopedDesktop(const char* name) : previous_(QLocale()) { QLocale::setDefault(QLocale(QLatin1String(name))); }
  ~ScopedDesktop() { QLocale::setDefault(previous_); }
  ScopedDesktop(const ScopedDesktop&) = delete;
  ScopedDesktop& operator=(const ScopedDesktop&) = delete;

 private:
  QLocale previous_;
};

}  // namespace velquist::test

#include "support/german_locale.h"

#include "support/scoped_env.h"

#include <QTemporaryDir>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>

namespace velquist::test {

const CompiledGermanLocale& compiled_german_locale() {
  static CompiledGermanLocale compiled;
  static std::unique_ptr<QTemporaryDir> dir;
  static std::once_flag once;
  std::call_once(once, [] {
    auto made = std::make_unique<QTemporaryDir>();
    if (!made->isValid()) {
      compiled.error = "no temporary folder";
      return;
    }
    const std::string base = made->path().toStdString();
    // Only these two categories; the others stay those of the process.
    const std::string source = base + "/german_source";
    std::ofstream(source) << "LC_NUMERIC\ncopy \"de_DE\"\nEND LC_NUMERIC\n"
                             "LC_MESSAGES\ncopy \"de_DE\"\nEND LC_MESSAGES\n";
    const std::string locale = base + "/" + GERMAN_LOCALE_NAME;
    const std::string command = "localedef -c -i '" + source + "' -f UTF-8 '" + locale + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    // localedef answers 1 for the warnings of the categories it was not given, and still writes the locale.
    if (status == -1 || !std::ifstream(locale + "/LC_NUMERIC") ||
        !std::ifstream(locale + "/LC_MESSAGES/SYS_LC_MESSAGES")) {
      compiled.error = "localedef could not compile " + std::string(GERMAN_LOCALE_NAME);
      return;
    }
    compiled.path = base;
    dir = std::move(made);
  });
  return compiled;
}

std::string ScopedGermanCategory::set() {
  const CompiledGermanLocale& compiled = compiled_german_locale();
  if (compiled.path.empty()) return compiled.error;
  if (const char* now = std::setlocale(category_, nullptr)) previous_ = now;
  // The C library reads LOCPATH when the locale is set, not later; LANGUAGE would choose a translation over it.
  ScopedEnv env;
  env.set("LOCPATH", compiled.path);
  env.set("LANGUAGE", nullptr);
  if (!std::setlocale(category_, GERMAN_LOCALE_NAME)) return "the C library did not take the compiled locale";
  set_ = true;
  return {};
}

void ScopedGermanCategory::restore() {
  if (set_) std::setlocale(category_, previous_.empty() ? "C" : previous_.c_str());
  set_ = false;
}

}  // namespace velquist::test

#include "support/comma_locale.h"

#include "support/scoped_env.h"

#include <QTemporaryDir>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>

namespace velquist::test {

namespace {

constexpr const char* kCommaLocaleName = "de_DE.UTF-8";

// The folder holding the compiled locale, made on first use; empty when localedef could not make it.
struct CompiledCommaLocale {
  std::unique_ptr<QTemporaryDir> dir;
  std::string error;
};

const CompiledCommaLocale& compiled_comma_locale() {
  static CompiledCommaLocale compiled;
  static std::once_flag once;
  std::call_once(once, [] {
    auto dir = std::make_unique<QTemporaryDir>();
    if (!dir->isValid()) {
      compiled.error = "no temporary folder";
      return;
    }
    const std::string base = dir->path().toStdString();
    // Only the number conventions of the German locale; the other categories stay those of the process.
    const std::string source = base + "/comma_source";
    std::ofstream(source) << "LC_NUMERIC\ncopy \"de_DE\"\nEND LC_NUMERIC\n";
    const std::string command =
        "localedef -c -i '" + source + "' -f UTF-8 '" + base + "/" + kCommaLocaleName + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    // localedef answers 1 for the warnings of the categories it was not given, and still writes the locale.
    if (status == -1 || !std::ifstream(base + "/" + kCommaLocaleName + "/LC_NUMERIC")) {
      compiled.error = "localedef could not compile " + std::string(kCommaLocaleName);
      return;
    }
    compiled.dir = std::move(dir);
  });
  return compiled;
}

}  // namespace

ScopedCommaLocale::ScopedCommaLocale() {
  const CompiledCommaLocale& compiled = compiled_comma_locale();
  if (!compiled.dir) {
    why_not_ = compiled.error;
    return;
  }
  if (const char* now = std::setlocale(LC_NUMERIC, nullptr)) previous_ = now;
  {
    // The C library reads LOCPATH when the locale is set, not later.
    ScopedEnv env;
    env.set("LOCPATH", compiled.dir->path().toStdString());
    if (!std::setlocale(LC_NUMERIC, kCommaLocaleName)) {
      why_not_ = "the C library did not take the compiled locale";
      return;
    }
  }
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", 0.25);
  active_ = std::string(text) == "0,25";
  if (!active_) {
    why_not_ = "the compiled locale writes 0.25 as " + std::string(text);
    std::setlocale(LC_NUMERIC, previous_.empty() ? "C" : previous_.c_str());
  }
}

ScopedCommaLocale::~ScopedCommaLocale() {
  if (active_) std::setlocale(LC_NUMERIC, previous_.empty() ? "C" : previous_.c_str());
}

}  // namespace velquist::test

#include "support/german_messages.h"

#include "support/scoped_env.h"

#include <QTemporaryDir>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>

namespace velquist::test {

namespace {

constexpr const char* kGermanLocaleName = "de_DE.UTF-8";

struct CompiledGermanMessages {
  std::unique_ptr<QTemporaryDir> dir;
  std::string error;
};

const CompiledGermanMessages& compiled_german_messages() {
  static CompiledGermanMessages compiled;
  static std::once_flag once;
  std::call_once(once, [] {
    auto dir = std::make_unique<QTemporaryDir>();
    if (!dir->isValid()) {
      compiled.error = "no temporary folder";
      return;
    }
    const std::string base = dir->path().toStdString();
    const std::string source = base + "/messages_source";
    std::ofstream(source) << "LC_MESSAGES\ncopy \"de_DE\"\nEND LC_MESSAGES\n";
    const std::string command =
        "localedef -c -i '" + source + "' -f UTF-8 '" + base + "/" + kGermanLocaleName + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    // localedef answers 1 for the warnings of the categories it was not given, and still writes the locale.
    if (status == -1 || !std::ifstream(base + "/" + kGermanLocaleName + "/LC_MESSAGES/SYS_LC_MESSAGES")) {
      compiled.error = "localedef could not compile the messages of " + std::string(kGermanLocaleName);
      return;
    }
    compiled.dir = std::move(dir);
  });
  return compiled;
}

}  // namespace

std::string ScopedGermanMessages::locale_path() {
  const CompiledGermanMessages& compiled = compiled_german_messages();
  return compiled.dir ? compiled.dir->path().toStdString() : std::string();
}

ScopedGermanMessages::ScopedGermanMessages() {
  const CompiledGermanMessages& compiled = compiled_german_messages();
  if (!compiled.dir) {
    why_not_ = compiled.error;
    return;
  }
  if (const char* now = std::setlocale(LC_MESSAGES, nullptr)) previous_ = now;
  {
    // The C library reads LOCPATH when the locale is set; LANGUAGE would choose the translation over it.
    ScopedEnv env;
    env.set("LOCPATH", compiled.dir->path().toStdString());
    env.set("LANGUAGE", nullptr);
    if (!std::setlocale(LC_MESSAGES, kGermanLocaleName)) {
      why_not_ = "the C library did not take the compiled locale";
      return;
    }
  }
  const std::string said = std::strerror(ENOENT);
  active_ = said != "No such file or directory";
  if (!active_) {
    why_not_ = "the C library has no German translation of its messages installed";
    std::setlocale(LC_MESSAGES, previous_.empty() ? "C" : previous_.c_str());
  }
}

ScopedGermanMessages::~ScopedGermanMessages() {
  if (active_) std::setlocale(LC_MESSAGES, previous_.empty() ? "C" : previous_.c_str());
}

}  // namespace velquist::test

/*
 * Sets the message category first, then lets a sample strerror text decide whether it stays set.
 */
#include "support/german_messages.h"

#include <cerrno>
#include <clocale>
#include <cstring>

namespace velquist::test {

std::string ScopedGermanMessages::locale_path() { return compiled_german_locale().path; }

ScopedGermanMessages::ScopedGermanMessages() : messages_(LC_MESSAGES) {
  why_not_ = messages_.set();
  if (!why_not_.empty()) return;
  // The category can be set without translations installed; strerror then still answers in
  // English.
  active_ = std::string(std::strerror(ENOENT)) != "No such file or directory";
  if (!active_) {
    why_not_ = "the C library has no German translation of its messages installed";
    messages_.restore();
  }
}

}  // namespace velquist::test

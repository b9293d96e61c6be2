#include "util/system_text.h"

#include <QtGlobal>

#include <cstring>

#if !defined(Q_OS_WIN)
#include <locale.h>
#endif

namespace velquist {

std::string system_error_text(int error) {
#if defined(Q_OS_WIN)
  return std::strerror(error);
#else
  // The "C" locale's messages are the C library's own English ones; the toolkit sets the process's
  // messages to the user's language at start. strerror_l neither reads nor changes the process's locale.
  static const locale_t english = newlocale(LC_MESSAGES_MASK, "C", locale_t(nullptr));
  if (!english) return "error " + std::to_string(error);
  return strerror_l(error, english);
#endif
}

std::string system_error_text(const std::error_code& error) {
  if (error.category() == std::system_category() || error.category() == std::generic_category()) {
    return system_error_text(error.value());
  }
  return error.message();
}

}  // namespace velquist

/*
 * Hands out the application's version text as an owning string.
 */
#include "version.h"

namespace velquist {

std::string version_string() { return std::string(kAppVersion); }

}  // namespace velquist

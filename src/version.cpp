#include "version.h"

namespace velquist {

std::string version_string() { return VELQUIST_VERSION; }

}  // namespace velquist

/*
 * Chooses a default file's path by probing the disk, without opening anything.
 */
#include "util/default_files.h"

namespace velquist {

std::filesystem::path installed_or_built_default(const std::filesystem::path& base_dir,
                                                 const std::filesystem::path& relative) {
  namespace fs = std::filesystem;
  fs::path installed = base_dir / relative;
  // With an error code, a failed probe counts as absent instead of throwing.
  std::error_code ec;
  if (!fs::exists(installed, ec)) {
    fs::path built = fs::path(VELQUIST_BUILD_DEFAULTS_DIR) / relative.filename();
    if (fs::exists(built, ec)) return built;
  }
  return installed;
}

}  // namespace velquist

// A zip archive as the track and preset catalogues unpack their default archives: checked entry by entry,
// then unpacked into a folder of its own. Nothing may land outside that folder, and nothing unpacked may
// be a link.
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "util/fileutil.h"

#include <string>
#include <system_error>

namespace velquist::fuzz {

namespace {

namespace fs = std::filesystem;

bool zip_inside(const fs::path& path, const fs::path& folder) {
  const auto rel = path.lexically_normal().lexically_relative(folder.lexically_normal());
  return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

int fuzz_zip(const std::uint8_t* data, std::size_t size) {
  ScratchDir scratch;
  const fs::path archive = scratch.write("archive.zip", text_of(data, size));
  const fs::path dest = scratch.path() / "root" / "unpacked";
  // The safe path of an entry name never leaves the folder; try the input's first line as a name too.
  const std::string name(text_of(data, size).substr(0, text_of(data, size).find('\n')));
  const fs::path entry = safe_entry_path(dest, name);
  if (!entry.empty() && !zip_inside(entry, dest) && entry != dest) invariant_broken("an entry name leaves the folder: " + name);

  try {
    extract_zipfile(archive, dest);
  } catch (const std::runtime_error&) {
    // A damaged or refused archive: the catalogue logs it and starts empty.
  }
  std::error_code ec;
  for (fs::recursive_directory_iterator it(scratch.path() / "root", fs::directory_options::none, ec), end;
       !ec && it != end; it.increment(ec)) {
    const fs::path p = it->path();
    if (it->is_symlink()) invariant_broken("an unpacked link: " + p.string());
    if (p != dest && !zip_inside(p, dest)) invariant_broken("an unpacked file outside the folder: " + p.string());
  }
  return 0;
}

}  // namespace velquist::fuzz

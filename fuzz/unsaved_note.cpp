// The note of unfinished configuration writes (unsaved_writes.json) as the application reads it at start: what
// it keeps is bounded, and written back it reads as the same entries.
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "views/app/unsaved_writes.h"

#include <string>

namespace velquist::fuzz {

int fuzz_unsaved_note(const std::uint8_t* data, std::size_t size) {
  ScratchDir scratch;
  scratch.write(UnsavedWrites::FILE_NAME, text_of(data, size));
  UnsavedWrites note(scratch.path());
  if (note.entries().size() > UnsavedWrites::MAX_ENTRIES) invariant_broken("more entries kept than the bound");
  if (note.entries().empty()) return 0;
  // A write noted and forgotten makes the program write the file whole again.
  VersionConfig other;
  other.name = "LGX_R2";
  other.serial = "fuzz";
  note.remember(other, {"gpsCfg"});
  note.forget(other);
  note.wait_saved();
  const UnsavedWrites again(scratch.path());
  if (again.entries().size() != note.entries().size()) invariant_broken("the note written back reads otherwise");
  for (std::size_t i = 0; i < note.entries().size(); ++i) {
    const UnsavedWrites::Entry& a = note.entries()[i];
    const UnsavedWrites::Entry& b = again.entries()[i];
    if (a.model != b.model || a.serial != b.serial || a.name != b.name || a.sections != b.sections) {
      invariant_broken("an entry written back reads otherwise");
    }
  }
  return 0;
}

}  // namespace velquist::fuzz

/*
 * Turns failed saves into one shared notice when the cause is a data folder this user cannot
 * write. tell() checks the path and the folder's permission through explains(), adds the part to
 * told_ and raises a text built from the whole set. saved_again() takes a part out and withdraws
 * the notice.
 */
#include "views/app/data_folder_notice.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

namespace velquist {

namespace {

namespace fs = std::filesystem;

const char* name_of(DataFolderNotice::Part part) {
  switch (part) {
    case DataFolderNotice::Part::Tracks:
      return "tracks";
    case DataFolderNotice::Part::Presets:
      return "presets";
    case DataFolderNotice::Part::Sessions:
      return "sessions";
    case DataFolderNotice::Part::Preferences:
      return "preferences";
  }
  return "";
}

// Resolves links in the part of the path that exists, so a file not yet created can still be
// compared.
fs::path canonical_or_given(const fs::path& path) {
  std::error_code ec;
  fs::path out = fs::weakly_canonical(path, ec);
  return ec ? path.lexically_normal() : out;
}

// Whether `where` is the folder or lies in it.
bool lies_in(const fs::path& where, const fs::path& folder) {
  const fs::path w = canonical_or_given(where), f = canonical_or_given(folder);
  auto wi = w.begin();
  for (auto fi = f.begin(); fi != f.end(); ++fi, ++wi) {
    if (fi->empty()) continue;  // a trailing separator
    // Whole components are compared, not characters: /data2/x is not in /data, since "data2"
    // differs from "data".
    if (wi == w.end() || *wi != *fi) return false;
  }
  return true;
}

}  // namespace

bool DataFolderNotice::read_only(const std::string& folder) {
  if (folder.empty()) return false;
  if (::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0) return false;
  // Other errors, such as ENOENT for a missing folder, do not count as read-only.
  return errno == EACCES || errno == EPERM || errno == EROFS;
}

std::string DataFolderNotice::text(const std::string& folder, const std::set<Part>& parts) {
  std::vector<std::string> names;
  for (Part p : parts) names.emplace_back(name_of(p));
  std::string what;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Three names join as "tracks, presets or sessions": a comma at i = 1, " or " at i = 2.
    if (i > 0) what += i + 1 == names.size() ? " or " : ", ";
    what += names[i];
  }
  return "This user may only read the data folder " + folder + ": no " + what +
         " can be saved, and those at hand can still be used. Make the folder and the files in it writable for "
         "this user, then start the program again";
}

bool DataFolderNotice::explains(const std::string& where) const { return lies_in(where, folder_) && read_only(folder_); }

bool DataFolderNotice::tell(Part part, const std::string& where) {
  if (!explains(where)) return false;
  // Under the lock: the notices are raised in the order their texts grew.
  std::lock_guard lock(mutex_);
  told_.insert(part);
  notices_.state_toast(DATA_FOLDER_NOTICE, text(folder_, told_));
  return true;
}

void DataFolderNotice::saved_again(Part part) {
  std::lock_guard lock(mutex_);
  // A part never told leaves the notice alone.
  if (told_.erase(part) == 0) return;
  notices_.withdraw_toast(DATA_FOLDER_NOTICE);
}

}  // namespace velquist

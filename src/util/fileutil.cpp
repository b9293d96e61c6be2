/*
 * Unpacks a zip archive in two passes over its entries. The first resolves every name to a path
 * under the destination and adds up the declared sizes, and throws before anything is written if
 * one entry is refused. The second writes the entries in the same order, pairing them with the
 * checked list by index and counting the bytes really unpacked against the same limit. On Android
 * the platform's extractor takes the place of the second pass.
 */
#include "util/fileutil.h"

#include "util/android_platform.h"
#include "util/log.h"
#include "util/system_text.h"

#include <QSaveFile>
#include <QString>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <stdexcept>

namespace velquist {

namespace fs = std::filesystem;

namespace {

struct Entry {
  QString name;
  fs::path target;
  bool is_dir = false;
};

QString qpath(const fs::path& p) { return QString::fromStdString(p.string()); }

[[noreturn]] void fail_zip(const fs::path& zip, const std::string& why) {
  throw std::runtime_error("Cannot unpack " + zip.string() + ": " + why);
}

// Lists the archive's entries, in archive order, and checks each before anything is written.
std::vector<Entry> checked_entries(QuaZip& zip, const fs::path& zipfile_path, const fs::path& destination_dir,
                                   std::uint64_t max_unpacked_bytes) {
  std::vector<Entry> entries;
  std::vector<std::string> refused;
  std::uint64_t declared = 0;
  QuaZipFileInfo64 info;
  for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
    if (!zip.getCurrentFileInfo(&info)) fail_zip(zipfile_path, "unreadable entry");
    // Each size is capped at one past the limit, which is enough to exceed it: with a limit of
    // 100, an entry declaring 5000 counts as 101. For limits below 2^63 the sum therefore cannot
    // wrap round to a small number.
    declared += std::min<std::uint64_t>(info.uncompressedSize, max_unpacked_bytes + 1);
    if (declared > max_unpacked_bytes) {
      vlog::error("FileUtil: refusing {}: it unpacks to more than {} bytes", zipfile_path.string(), max_unpacked_bytes);
      fail_zip(zipfile_path, "it unpacks to more than " + std::to_string(max_unpacked_bytes) + " bytes");
    }
    const std::string name = info.name.toStdString();
    fs::path target = safe_entry_path(destination_dir, name);
    const bool is_dir = info.name.endsWith('/') || info.name.endsWith('\\');
    // A file entry whose name reduces to nothing, such as "." or "a/..", would land on the
    // destination folder itself, so it is refused; a folder entry "./" may do so.
    if (target.empty() || info.isSymbolicLink() || (!is_dir && target == destination_dir.lexically_normal())) {
      // Refused names are collected so the error can list them all. Since one is enough to throw
      // below, a returned list has one item per archive entry, which the index pairing in
      // extract_zipfile relies on.
      refused.push_back(name);
      continue;
    }
    entries.push_back({info.name, target, is_dir});
  }
  // The loop stops both after the last entry and on a read error; only the error code tells them
  // apart.
  if (zip.getZipError() != UNZ_OK) fail_zip(zipfile_path, "damaged archive (error " + std::to_string(zip.getZipError()) + ")");
  if (!refused.empty()) {
    std::string list;
    for (const auto& r : refused) list += (list.empty() ? "" : ", ") + r;
    vlog::error("FileUtil: refusing {}: entries outside the destination or links: {}", zipfile_path.string(), list);
    fail_zip(zipfile_path, "unsafe entries (outside the destination folder or links): " + list);
  }
  return entries;
}

// `budget`: the bytes the archive may still unpack to, less what this entry wrote.
void write_entry(QuaZip& zip, const fs::path& zipfile_path, const Entry& entry, std::uint64_t& budget) {
  std::error_code ec;
  if (entry.is_dir) {
    fs::create_directories(entry.target, ec);
    if (ec) fail_zip(zipfile_path, "cannot create " + entry.target.string() + ": " + system_error_text(ec));
    return;
  }
  // An archive need not list a folder before the files in it, so the parent is created here too.
  fs::create_directories(entry.target.parent_path(), ec);
  if (ec) fail_zip(zipfile_path, "cannot create " + entry.target.parent_path().string() + ": " + system_error_text(ec));
  QuaZipFile in(&zip);
  if (!in.open(QIODevice::ReadOnly)) fail_zip(zipfile_path, "cannot read entry " + entry.name.toStdString());
  // QSaveFile writes to a temporary file and replaces the target only on commit, so an entry that
  // fails part way leaves an existing file as it was.
  QSaveFile out(qpath(entry.target));
  if (!out.open(QIODevice::WriteOnly)) fail_zip(zipfile_path, "cannot write " + entry.target.string());
  char buffer[64 * 1024];
  qint64 n;
  while ((n = in.read(buffer, sizeof buffer)) > 0) {
    // Declared sizes can differ from the real data, so the real bytes are counted before they are
    // written. With a limit of 100 and 60 already used, a block of 50 exceeds the remaining 40 and
    // ends the extraction.
    if (static_cast<std::uint64_t>(n) > budget) {
      out.cancelWriting();
      fail_zip(zipfile_path, "entry " + entry.name.toStdString() + " unpacks to more than its archive may");
    }
    budget -= static_cast<std::uint64_t>(n);
    if (out.write(buffer, n) != n) fail_zip(zipfile_path, "cannot write " + entry.target.string());
  }
  // Closed before the error is read, because the checksum result comes from closing an entry that
  // was read to its end.
  in.close();
  if (n < 0 || in.getZipError() != UNZ_OK) {
    out.cancelWriting();
    fail_zip(zipfile_path, "damaged entry " + entry.name.toStdString());
  }
  if (!out.commit()) fail_zip(zipfile_path, "cannot write " + entry.target.string());
}

}  // namespace

// Returns the entry's path under the destination, or an empty path for an empty or absolute name,
// a drive letter, or a name that climbs above the destination. Works on the text alone:
// "a/../b.txt" gives "b.txt" in the destination, while "a/../../b.txt" finds no part left to drop
// and is refused.
fs::path safe_entry_path(const fs::path& destination_dir, const std::string& entry_name) {
  std::string name = entry_name;
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  if (name.empty() || name.front() == '/') return {};
  if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) return {};
  std::vector<std::string> parts;
  std::size_t start = 0;
  // With <= the name "dir/" gets one last round with an empty part, which is skipped like doubled
  // slashes.
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    std::string part = name.substr(start, end - start);
    if (part == "..") {
      if (parts.empty()) return {};
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  fs::path result = destination_dir.lexically_normal();
  for (const auto& p : parts) result /= p;
  return result;
}

void extract_zipfile(const fs::path& zipfile_path, const fs::path& destination_dir, std::uint64_t max_unpacked_bytes) {
  if (!fs::is_regular_file(zipfile_path)) fail_zip(zipfile_path, "no such archive");
  QuaZip zip(qpath(zipfile_path));
  if (!zip.open(QuaZip::mdUnzip)) fail_zip(zipfile_path, "not a readable zip archive (error " + std::to_string(zip.getZipError()) + ")");
  // Made absolute and normal once, so the check and the writing use the same paths whatever form
  // the caller gave.
  const fs::path dest = fs::absolute(destination_dir).lexically_normal();
  const std::vector<Entry> entries = checked_entries(zip, zipfile_path, dest, max_unpacked_bytes);
  if (AndroidPlatform* android = android_platform()) {
    // The extractor opens the archive by its path, so this handle is closed first.
    zip.close();
    android->extract_zip(qpath(zipfile_path), qpath(dest));
    return;
  }
  std::error_code ec;
  fs::create_directories(dest, ec);
  if (ec) fail_zip(zipfile_path, "cannot create " + dest.string() + ": " + system_error_text(ec));
  // Same order as the check, so entries with equal names each get their own data.
  std::size_t i = 0;
  std::uint64_t budget = max_unpacked_bytes;
  for (bool more = zip.goToFirstFile(); more && i < entries.size(); more = zip.goToNextFile()) {
    write_entry(zip, zipfile_path, entries[i++], budget);
  }
  // The second walk ended before every checked entry was written. Entries already committed stay
  // on disk, here and when write_entry throws.
  if (i != entries.size()) fail_zip(zipfile_path, "damaged archive");
}

}  // namespace velquist

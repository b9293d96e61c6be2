/*
 * Keeps fonts that arrive as Base64 text in files named after the MD5 of their decoded bytes, so
 * equal fonts share one file. get_local_font_path looks for a file under the configured hash and,
 * failing that, passes the text through the static temp_encoded_font to save_temp_encoded_font,
 * which consumes it. The folder comes from the settings pointer, so set_settings must run before a
 * path is asked for.
 */
#include "util/fonts_manager.h"

#include "util/json.h"
#include "util/log.h"
#include "util/system_text.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <stdexcept>

namespace velquist {

namespace fs = std::filesystem;

namespace {
const DataDirProvider* g_settings = nullptr;

std::string md5_hex(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toStdString();
}

void ensure_dir(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) throw std::runtime_error("FontsManager: cannot create " + dir.string() + ": " + system_error_text(ec));
}
}  // namespace

std::optional<std::string> FontsManager::temp_encoded_font;

void FontsManager::set_settings(const DataDirProvider* settings) { g_settings = settings; }
const DataDirProvider* FontsManager::settings() { return g_settings; }

fs::path FontsManager::fonts_dir() {
  if (!g_settings) throw std::runtime_error("FontsManager: settings not set");
  return g_settings->get_default_data_dir() / "fonts";
}

// Upper-case digits are refused because toHex writes lower case and file names are built from the
// hash as it stands. The 32 digits spell the 16 bytes of an MD5 digest and leave no room for a dot
// or a path separator.
bool FontsManager::is_valid_hash(std::string_view md5_hash) {
  if (md5_hash.size() != 32) return false;
  for (char c : md5_hash) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::pair<std::string, std::string> FontsManager::get_file_hash_and_encoded_font(const fs::path& font_source_path) {
  const std::string data = json::read_file(font_source_path);
  const QByteArray bytes = QByteArray::fromStdString(data);
  return {md5_hex(bytes), bytes.toBase64().toStdString()};
}

std::optional<fs::path> FontsManager::get_local_font_path(const std::string& md5_hash, const std::string& encoded_font) {
  const fs::path dir = fonts_dir();
  ensure_dir(dir);
  // Only a well-formed digest names a file, so a configuration cannot point outside the cache.
  if (is_valid_hash(md5_hash)) {
    const fs::path cached = dir / (md5_hash + ".ttf");
    if (fs::is_regular_file(cached)) return cached;
  } else {
    vlog::warning("FontsManager: ignoring malformed font hash \"{}\"", md5_hash);
  }
  temp_encoded_font = encoded_font;
  auto written = save_temp_encoded_font();
  if (!written) {
    vlog::error("FontsManager: font for hash \"{}\" could not be decoded; using the default font", md5_hash);
    return std::nullopt;
  }
  // stem() drops ".ttf" and leaves the digest of the decoded bytes. After a mismatch the next call
  // with the same hash misses the cache and decodes again, but finds the file already written.
  if (written->stem().string() != md5_hash) {
    vlog::warning("FontsManager: font digest {} does not match the configured hash \"{}\"; using {}",
                  written->stem().string(), md5_hash, written->string());
  }
  return written;
}

std::optional<fs::path> FontsManager::save_temp_encoded_font() {
  if (!temp_encoded_font || temp_encoded_font->empty()) {
    temp_encoded_font.reset();
    return std::nullopt;
  }
  // Without the abort option Qt skips invalid characters, and a damaged font would be stored under
  // the digest of its damaged bytes.
  auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(*temp_encoded_font),
                                                QByteArray::AbortOnBase64DecodingErrors);
  // Cleared before the result is checked, so text that cannot be decoded is not tried again.
  temp_encoded_font.reset();
  if (!decoded || decoded.decoded.isEmpty()) {
    vlog::error("FontsManager: stored font is not valid Base64");
    return std::nullopt;
  }
  const fs::path dir = fonts_dir();
  ensure_dir(dir);
  const fs::path target = dir / (md5_hex(decoded.decoded) + ".ttf");
  // The name is the content's digest: an existing file already holds these bytes.
  if (!fs::is_regular_file(target)) {
    json::write_file_atomic(target, std::string_view(decoded.decoded.constData(), decoded.decoded.size()));
  }
  return target;
}

}  // namespace velquist

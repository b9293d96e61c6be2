#pragma once
// The two JSON forms of the system: the logger's wire form (compact, keys in build order, non-ASCII as
// \u escapes) and the file form (sorted keys, two-space indent). Both read leniently.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velquist {

using Json = nlohmann::ordered_json;

namespace json {

// The deepest nesting of arrays and objects a parsed text may have: far beyond every real message and
// file, far below what the copies and the destructor of a value can recurse through.
inline constexpr std::size_t MAX_DEPTH = 256;

// Parses text that may hold raw control characters inside strings (the logger sends them), and the escape of
// half a character (a \u escape of a surrogate without its other half), which reads as U+FFFD; a pair of
// escapes reads as its one character. The one parse of text from outside (logger lines, files, replies):
// throws nlohmann::json::parse_error on anything else that is not JSON (bytes that are not UTF-8 among them, a
// number too large for a double), and on arrays and objects nested deeper than MAX_DEPTH. The error's text is
// parse_failure's (its kind and byte only) and its `byte` counts in `text` as given, so it may be logged or
// shown whole.
Json parse_lenient(std::string_view text);

// Why a text is no JSON, as a log line or a message may show it: the parser's kind of fault and the byte where
// it stopped ("at byte 14: syntax error while parsing value - invalid literal; expected end of input"), never
// the text it read there. The parser's own message quotes its last token, which may be a secret no mask can
// place (a password whose member name a logger reset cut off, a reply glued to the next line).
std::string parse_failure(const Json::exception& e);

// Text from outside whose shape the program does not know, told by what it is and its length, never by its
// content: "a line of 12 bytes" (no JSON), "a JSON array of 23 bytes". A peer may echo back what it was sent,
// a credential whose member name it cut off or wrote into a bare string, and no mask can place it there.
std::string unshown_line(std::string_view text);
std::string unshown_json(const Json& value, std::string_view text);

// Like parse_lenient, but returns no value instead of throwing.
std::optional<Json> try_parse_lenient(std::string_view text);

// How many values parsing the text would build (strings, member names among them, numbers, literals,
// arrays and objects), counted in one pass that builds nothing, and stopping at `stop_after` + 1: what a
// text may build is bounded before it is parsed, as small values take many times their text once parsed.
// Text that is not JSON is counted as far as its characters go.
std::size_t count_values(std::string_view text, std::size_t stop_after);

// count_values over a text that arrives in pieces (a reply as it is received): each piece is counted on
// from where the last one ended, so the count after the last piece is that of the whole text, and a
// text past its bound is known as soon as the piece that passes it has come.
class ValueCounter {
 public:
  explicit ValueCounter(std::size_t stop_after) : stop_after_(stop_after) {}
  // The count so far, the piece included; it stops at stop_after + 1.
  std::size_t feed(std::string_view piece);
  std::size_t count() const { return count_; }
  bool over() const { return count_ > stop_after_; }

 private:
  std::size_t stop_after_;
  std::size_t count_ = 0;
  bool in_string_ = false;
  bool escaped_ = false;
  bool in_bare_ = false;  // inside a number or a literal
};

// Wire form: no spaces, keys in insertion order, non-ASCII as lower-case \u escapes (surrogate pairs
// beyond the BMP). Invalid UTF-8 is replaced rather than thrown on, so a bad byte never kills a send.
std::string to_wire(const Json& value);

// File form: keys sorted at every level, two-space indent, \u escapes.
std::string to_file(const Json& value);

// A copy of the value with the keys of every object sorted.
Json sorted(const Json& value);

// Writes the text whole to a temporary file of its own in the same folder, flushes it to disk, renames it
// over the target and flushes the folder, so neither a crash nor a power cut mid-write leaves a truncated
// file, and concurrent writers never share a temporary file. Throws std::runtime_error on failure (the
// target then keeps its previous content).
// Who may read the written file: Shared leaves it to the umask (0666 before it); OwnerOnly creates it
// 0600, for files that hold credentials (passwords, keys, camera addresses with their logins). The mode
// holds from the first byte written, and replaces the mode of any earlier file at that path.
enum class FileAccess { Shared, OwnerOnly };
void write_file_atomic(const std::filesystem::path& path, std::string_view text, FileAccess access = FileAccess::Shared);
// The same for a file written as a stream: `write` fills it (its exceptions pass on, and the target keeps
// its previous content); the folder must exist. The file is Shared.
void write_file_atomic(const std::filesystem::path& path, const std::function<void(std::ostream&)>& write);

// Reads a whole file; throws std::runtime_error when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// The most a small file of the data folder (the preferences, a preset) may hold: far above what the program
// writes there, far below what would hold up a start.
inline constexpr std::size_t SMALL_FILE_LIMIT = std::size_t{16} << 20;
// Reads a small file of the data folder whole: only a regular file (a link to one is followed) of at most
// `limit` bytes. Anything else is refused before a byte is read, never waited on (a FIFO, a device such as
// /dev/zero, a folder, a file past the limit or grown past it while read): throws FileRefused, whose text says
// what it is. Throws std::runtime_error when it cannot be read.
class FileRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
std::string read_small_file(const std::filesystem::path& path, std::size_t limit = SMALL_FILE_LIMIT);

// Whole numbers and reals are kept apart (2 is not 2.0).
inline bool is_whole(const Json& v) { return v.is_number_integer() || v.is_number_unsigned(); }
inline bool is_real(const Json& v) { return v.is_number_float(); }

// Reads a number as double whatever its JSON kind; no value when it is not a number.
std::optional<double> as_double(const Json& v);
// Reads a whole number; a real with no fractional part counts too. No value otherwise, also for a
// number no long long holds.
std::optional<long long> as_whole(const Json& v);
// A double as a whole number when it is one and a long long holds it.
std::optional<long long> as_whole_number(double d);

// Lenient field readers: copy the value under key into out when present and of a fitting kind;
// an absent key leaves out unchanged. Return whether the value was taken.
bool read_field(const Json& obj, const char* key, std::string& out);
bool read_field(const Json& obj, const char* key, int& out);
bool read_field(const Json& obj, const char* key, long long& out);
bool read_field(const Json& obj, const char* key, double& out);
bool read_field(const Json& obj, const char* key, bool& out);

}  // namespace json
}  // namespace velquist

#pragma once
// The Intel HEX reader of the STM32 firmware images: every record parsed and its checksum checked as it is
// read, the whole image held before anything is sent, and handed on as (address, 32-bit word) pairs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velquist::ihextools {

inline constexpr int ROWTYPE_DATA = 0;
inline constexpr int ROWTYPE_EOF = 1;
inline constexpr int ROWTYPE_EXT_SEG_ADDR = 2;
inline constexpr int ROWTYPE_START_SEG_ADDR = 3;
inline constexpr int ROWTYPE_EXT_LIN_ADDR = 4;
inline constexpr int ROWTYPE_START_LIN_ADDR = 5;

// The largest firmware file read. An STM32F4 has at most 2 MiB of flash, about 6 MiB as Intel HEX text; a file
// of more is no image a logger takes and is refused before it is read, so no file costs more memory than this.
inline constexpr std::size_t MAX_IHEX_FILE_BYTES = 32u << 20;
// The longest line read: a record of 255 data bytes is 521 characters; white space around it may add some.
inline constexpr std::size_t MAX_IHEX_LINE_CHARS = 1024;

// A file or record the reader refuses; the text is shown to the user.
class IHexError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One record.
struct iHexRow {
  int bytecount = 0;
  int offset = 0;  // within the current 64 KiB segment
  int record_type = 0;
  std::vector<std::uint8_t> bytelist;
  int checksum = 0;

  // Parses one line (white space around it ignored, digits of either case) and checks its checksum.
  // Throws IHexError.
  static iHexRow from_str(std::string_view line);
  // ":" then count, offset, type, data and checksum in upper-case hexadecimal, then "\n".
  std::string to_str() const;
  // The two's complement of the low byte of the sum of count, type, both offset bytes and the data.
  int expected_checksum() const;
};

// One extended linear address record and the data records after it.
struct iHexAddrGroup {
  iHexRow addr_row;
  std::vector<iHexRow> data_rows;
  // The upper 16 address bits of the group, in place.
  std::uint32_t base_offset() const;
};

using AddressWord = std::pair<std::uint32_t, std::uint32_t>;

struct iHex {
  std::vector<iHexAddrGroup> groups;

  // The image as words in address order, the first byte of each the most significant. Words follow
  // addresses: each run of consecutive addresses is cut into words from its own start, and a run's short
  // last word has its missing low-order bytes 0. An address given twice with the same byte is written
  // once. Throws IHexError for an address given twice with different bytes (the flasher would write both)
  // and for a run that does not start on a multiple of 4.
  std::vector<AddressWord> get_u32_list() const;
};

// Parses a whole file's text; throws IHexError at the first record it refuses, for text over
// MAX_IHEX_FILE_BYTES, a line over MAX_IHEX_LINE_CHARS and a record whose data runs past address 0xFFFFFFFF.
// The end-of-file record must be the last record (blank lines may follow it): a file without it, or cut
// inside its last record, ends early and is refused as incomplete, and so is a record after it.
iHex parse_ihex(std::string_view text);
// Reads and parses the file a line at a time, as parse_ihex; a file over MAX_IHEX_FILE_BYTES is refused
// before it is read. Throws IHexError.
iHex load_ihex(const std::string& path);

// Successive pieces of n items; the last may be shorter.
template <typename T>
std::vector<std::vector<T>> chunks(const std::vector<T>& items, std::size_t n) {
  std::vector<std::vector<T>> out;
  for (std::size_t i = 0; i < items.size(); i += n) {
    out.emplace_back(items.begin() + static_cast<std::ptrdiff_t>(i),
                     items.begin() + static_cast<std::ptrdiff_t>(std::min(items.size(), i + n)));
  }
  return out;
}

}  // namespace velquist::ihextools

#include "ihextools/ihextools.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace velquist::ihextools {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int hex_byte(std::string_view digits, std::size_t at) {
  const int hi = hex_digit(digits[at]);
  const int lo = hex_digit(digits[at + 1]);
  if (hi < 0 || lo < 0) throw IHexError("Invalid hexadecimal digits in row");
  return hi * 16 + lo;
}

std::string_view strip(std::string_view s) {
  auto sp = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!s.empty() && sp(s.front())) s.remove_prefix(1);
  while (!s.empty() && sp(s.back())) s.remove_suffix(1);
  return s;
}

std::string hex2(int v) {
  char buf[3];
  std::snprintf(buf, sizeof buf, "%02X", v & 0xFF);
  return buf;
}

}  // namespace

iHexRow iHexRow::from_str(std::string_view line) {
  std::string_view s = strip(line);
  if (s.empty() || s.front() != ':') throw IHexError("Invalid row start");
  std::string_view digits = s.substr(1);
  // Count, offset, type and checksum take ten digits; every byte takes two.
  if (digits.size() < 10 || digits.size() % 2 != 0) throw IHexError("Invalid row length");
  iHexRow row;
  row.bytecount = hex_byte(digits, 0);
  row.offset = hex_byte(digits, 2) * 256 + hex_byte(digits, 4);
  row.record_type = hex_byte(digits, 6);
  for (std::size_t at = 8; at + 2 < digits.size(); at += 2) row.bytelist.push_back(static_cast<std::uint8_t>(hex_byte(digits, at)));
  row.checksum = hex_byte(digits, digits.size() - 2);
  const int expected = row.expected_checksum();
  if (expected != row.checksum) {
    throw IHexError("Failed to validate iHexRow:\n-" + row.to_str() + "\n With checksum: " + std::to_string(expected) +
                    " | " + hex2(row.checksum));
  }
  // Checked after the checksum, which covers the count: a count that disagrees with the data is no
  // transmission error but a broken writer.
  if (row.bytecount != static_cast<int>(row.bytelist.size())) {
    throw IHexError("Row byte count " + std::to_string(row.bytecount) + " does not match its " +
                    std::to_string(row.bytelist.size()) + " data bytes");
  }
  return row;
}

std::string iHexRow::to_str() const {
  std::string out = ":" + hex2(bytecount) + hex2(offset >> 8) + hex2(offset) + hex2(record_type);
  for (auto b : bytelist) out += hex2(b);
  out += hex2(checksum);
  out += "\n";
  return out;
}

int iHexRow::expected_checksum() const {
  int sum = bytecount + record_type + ((offset >> 8) & 0xFF) + (offset & 0xFF);
  for (auto b : bytelist) sum += b;
  return (256 - sum % 256) % 256;
}

std::uint32_t iHexAddrGroup::base_offset() const {
  return (static_cast<std::uint32_t>(addr_row.bytelist.at(0)) * 256 + addr_row.bytelist.at(1)) * 65536u;
}

std::vector<AddressWord> iHex::get_u32_list() const {
  // Every record's data as a piece of the image, in address order (file order among equal starts).
  struct Piece {
    std::uint64_t start;
    const std::vector<std::uint8_t>* bytes;
  };
  std::vector<Piece> pieces;
  for (const auto& group : groups) {
    const std::uint64_t base = group.base_offset();
    for (const auto& row : group.data_rows) {
      if (!row.bytelist.empty()) pieces.push_back({base + static_cast<std::uint64_t>(row.offset), &row.bytelist});
    }
  }
  std::stable_sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.start < b.start; });

  // Pieces merged into runs of consecutive addresses. Taken in address order, a piece can only overlap the
  // last run: an earlier run ends before the last one starts, which is at or before this piece's start.
  struct Run {
    std::uint64_t start;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Run> runs;
  for (const Piece& piece : pieces) {
    if (runs.empty() || piece.start > runs.back().start + runs.back().bytes.size()) {
      runs.push_back({piece.start, *piece.bytes});
      continue;
    }
    Run& run = runs.back();
    const std::size_t at = static_cast<std::size_t>(piece.start - run.start);
    const std::size_t overlap = std::min(piece.bytes->size(), run.bytes.size() - at);
    for (std::size_t k = 0; k < overlap; ++k) {
      if (run.bytes[at + k] != (*piece.bytes)[k]) {
        char text[96];
        std::snprintf(text, sizeof text, "Address 0x%08llX is written twice with different data",
                      static_cast<unsigned long long>(piece.start + k));
        throw IHexError(text);
      }
    }
    run.bytes.insert(run.bytes.end(), piece.bytes->begin() + static_cast<std::ptrdiff_t>(overlap), piece.bytes->end());
  }

  std::vector<AddressWord> words;
  for (const Run& run : runs) {
    if (run.start % 4 != 0) {
      char text[96];
      std::snprintf(text, sizeof text, "Image data at 0x%08llX does not start on a 4-byte boundary",
                    static_cast<unsigned long long>(run.start));
      throw IHexError(text);
    }
    for (std::size_t k = 0; k < run.bytes.size(); k += 4) {
      std::uint32_t word = 0;
      for (std::size_t b = 0; b < 4; ++b) word = (word << 8) | (k + b < run.bytes.size() ? run.bytes[k + b] : 0u);
      words.emplace_back(static_cast<std::uint32_t>(run.start + k), word);
    }
  }
  return words;
}

namespace {

// Builds the image a line at a time, so a file is never held whole. The end-of-file record must close the
// file: a download or copy cut short loses it, and half a firmware must never reach the flash.
class IHexReader {
 public:
  void add_line(std::string_view line) {
    ++line_number_;
    if (line.size() > MAX_IHEX_LINE_CHARS) {
      throw IHexError("Row longer than " + std::to_string(MAX_IHEX_LINE_CHARS) + " characters, longer than any record");
    }
    if (ended_) {
      if (strip(line).empty()) return;  // blank lines after the end are no records
      throw IHexError("The firmware file has a record after its end-of-file record, on line " +
                      std::to_string(line_number_) + "; it is not one whole image");
    }
    iHexRow row = iHexRow::from_str(line);
    switch (row.record_type) {
      case ROWTYPE_EXT_LIN_ADDR:
        if (row.bytelist.size() != 2) throw IHexError("Extended linear address record needs two data bytes");
        hex_.groups.push_back(iHexAddrGroup{row, {}});
        segment_addressing_ = false;
        break;
      case ROWTYPE_DATA: {
        if (segment_addressing_) throw IHexError("Extended segment address records are not supported");
        if (hex_.groups.empty()) throw IHexError("Data record before any extended linear address record");
        // Addresses do not wrap: data past the last address is no part of any flash.
        const std::uint64_t last = hex_.groups.back().base_offset() + static_cast<std::uint64_t>(row.offset) +
                                   row.bytelist.size();
        if (!row.bytelist.empty() && last - 1 > 0xFFFFFFFFull) {
          char text[96];
          std::snprintf(text, sizeof text, "Record at 0x%08X runs past the last address 0xFFFFFFFF",
                        static_cast<unsigned>(hex_.groups.back().base_offset() + static_cast<std::uint32_t>(row.offset)));
          throw IHexError(text);
        }
        hex_.groups.back().data_rows.push_back(std::move(row));
        break;
      }
      case ROWTYPE_EXT_SEG_ADDR:
        segment_addressing_ = true;
        break;
      case ROWTYPE_EOF:
        ended_ = true;
        break;
      default:
        break;  // start addresses carry no image data
    }
  }

  // The file's last line when no line end follows it (empty when one does), then the image. A last line
  // of a record's start (":" and hexadecimal digits) that does not read is a record cut off where the
  // file stops; anything else that does not read says why itself.
  iHex finish(std::string_view unterminated) {
    if (!unterminated.empty()) {
      try {
        add_line(unterminated);
      } catch (const IHexError&) {
        if (ended_ || !record_start(strip(unterminated))) throw;
        throw IHexError(
            "The firmware file ends early, in the middle of a record: it is incomplete. Download or copy it again");
      }
    }
    if (!ended_) {
      throw IHexError(
          "The firmware file ends early, without its end-of-file record: it is incomplete. Download or copy it again");
    }
    return std::move(hex_);
  }

 private:
  static bool record_start(std::string_view s) {
    return !s.empty() && s.front() == ':' &&
           std::all_of(s.begin() + 1, s.end(), [](char c) { return hex_digit(c) >= 0; });
  }

  iHex hex_;
  bool segment_addressing_ = false;
  bool ended_ = false;
  std::size_t line_number_ = 0;
};

IHexError ihex_too_large() {
  return IHexError("The firmware file is larger than " + std::to_string(MAX_IHEX_FILE_BYTES >> 20) +
                   " MiB, larger than any image a logger takes");
}

}  // namespace

iHex parse_ihex(std::string_view text) {
  if (text.size() > MAX_IHEX_FILE_BYTES) throw ihex_too_large();
  IHexReader reader;
  for (auto nl = text.find('\n'); nl != std::string_view::npos; nl = text.find('\n')) {
    reader.add_line(text.substr(0, nl));
    text.remove_prefix(nl + 1);
  }
  return reader.finish(text);
}

iHex load_ihex(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec && size > MAX_IHEX_FILE_BYTES) throw ihex_too_large();
  std::ifstream in(path, std::ios::binary);
  if (!in) throw IHexError("Could not open firmware file " + path);
  IHexReader reader;
  std::string line;
  std::size_t total = 0;
  char chunk[1 << 16];
  // Rows are parsed as they come; a row longer than any record fails as soon as it is, not when it ends.
  while (in.read(chunk, sizeof chunk).gcount() > 0) {
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    total += got;
    if (total > MAX_IHEX_FILE_BYTES) throw ihex_too_large();  // it grew since its size was read
    for (std::size_t i = 0; i < got; ++i) {
      if (chunk[i] == '\n') {
        reader.add_line(line);
        line.clear();
      } else if (line.size() <= MAX_IHEX_LINE_CHARS) {
        line.push_back(chunk[i]);
      } else {
        reader.add_line(line);  // refuses it
      }
    }
  }
  if (in.bad()) throw IHexError("Could not read firmware file " + path);
  return reader.finish(line);
}

}  // namespace velquist::ihextools

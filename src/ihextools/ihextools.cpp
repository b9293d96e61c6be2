#include "ihextools/ihextools.h"

#include <cstdio>
#include <fstream>
#include <sstream>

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
  std::vector<AddressWord> words;
  bool open = false;           // a word is being filled
  std::uint32_t next = 0;      // the address that continues the current run
  std::uint32_t word = 0;
  int filled = 0;              // bytes of the current word so far
  auto close_word = [&] {
    if (filled == 0) return;
    word <<= 8 * (4 - filled);
    words.back().second = word;
    word = 0;
    filled = 0;
  };
  for (const auto& group : groups) {
    const std::uint32_t base = group.base_offset();
    for (const auto& row : group.data_rows) {
      for (std::size_t k = 0; k < row.bytelist.size(); ++k) {
        const std::uint32_t address = base + static_cast<std::uint32_t>(row.offset) + static_cast<std::uint32_t>(k);
        if (!open || address != next) {
          // A gap (or the first byte) starts a new run at its own address.
          close_word();
          if (address % 4 != 0) {
            char text[96];
            std::snprintf(text, sizeof text, "Image data at 0x%08X does not start on a 4-byte boundary", address);
            throw IHexError(text);
          }
          open = true;
        }
        if (filled == 0) words.emplace_back(address, 0);
        word = (word << 8) | row.bytelist[k];
        if (++filled == 4) {
          words.back().second = word;
          word = 0;
          filled = 0;
        }
        next = address + 1;
      }
    }
  }
  close_word();
  return words;
}

iHex parse_ihex(std::string_view text) {
  iHex hex;
  bool segment_addressing = false;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    iHexRow row = iHexRow::from_str(line);
    switch (row.record_type) {
      case ROWTYPE_EXT_LIN_ADDR:
        if (row.bytelist.size() != 2) throw IHexError("Extended linear address record needs two data bytes");
        hex.groups.push_back(iHexAddrGroup{row, {}});
        segment_addressing = false;
        break;
      case ROWTYPE_DATA:
        if (segment_addressing) throw IHexError("Extended segment address records are not supported");
        if (hex.groups.empty()) throw IHexError("Data record before any extended linear address record");
        hex.groups.back().data_rows.push_back(std::move(row));
        break;
      case ROWTYPE_EXT_SEG_ADDR:
        segment_addressing = true;
        break;
      default:
        break;  // end of file and start addresses carry no image data
    }
  }
  return hex;
}

iHex load_ihex(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw IHexError("Could not open firmware file " + path);
  std::stringstream text;
  text << in.rdbuf();
  if (in.bad()) throw IHexError("Could not read firmware file " + path);
  return parse_ihex(text.str());
}

}  // namespace velquist::ihextools

// A firmware image (Intel HEX) as the firmware update reads it: every record parsed and checked, the
// image turned into words, and the words into the bootloader's flash commands of 64 words. Every record
// written back reads as itself, an image read is closed by its end-of-file record, no address gets two
// words, and every command's frame decodes to the same command.
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "f4_loader/cobs.h"
#include "f4_loader/xbvc.h"
#include "ihextools/ihextools.h"

#include <string>
#include <string_view>

namespace velquist::fuzz {

namespace {

void ihex_check_record(const ihextools::iHexRow& row) {
  const auto again = ihextools::iHexRow::from_str(row.to_str());
  if (again.bytecount != row.bytecount || again.offset != row.offset || again.record_type != row.record_type ||
      again.bytelist != row.bytelist || again.checksum != row.checksum) {
    invariant_broken("a record written back reads otherwise: " + row.to_str());
  }
}

// The last line that is not blank must be the end-of-file record: a file cut short is never an image.
void ihex_check_closed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  const auto nl = text.rfind('\n');
  const std::string_view last = nl == std::string_view::npos ? text : text.substr(nl + 1);
  bool closed = false;
  try {
    closed = ihextools::iHexRow::from_str(last).record_type == ihextools::ROWTYPE_EOF;
  } catch (const ihextools::IHexError&) {
  }
  if (!closed) invariant_broken("an image read whose last record is no end-of-file record");
}

void ihex_check_frame(const xbvc::Message& cmd) {
  std::string frame = cmd.frame();
  if (frame.empty() || frame.back() != '\0') invariant_broken("a frame without its closing 0x00");
  frame.pop_back();
  if (frame.find('\0') != std::string::npos) invariant_broken("a 0x00 inside a frame");
  const auto envelope = cobs::decode(frame);
  if (!envelope || *envelope != cmd.encode()) invariant_broken("a frame does not decode to its envelope");
  const auto decoded = xbvc::Message::decode(*envelope);
  if (!decoded || decoded->msg_id() != cmd.msg_id()) invariant_broken("an envelope does not decode to its command");
  for (const char* field : {"offset", "data_len", "data"}) {
    if (decoded->values(field) != cmd.values(field)) invariant_broken(std::string("a decoded command differs in ") + field);
  }
}

}  // namespace

int fuzz_ihex(const std::uint8_t* data, std::size_t size) {
  std::vector<ihextools::AddressWord> words;
  try {
    const std::string_view text = text_of(data, size);
    const ihextools::iHex image = ihextools::parse_ihex(text);
    ihex_check_closed(text);
    for (const auto& group : image.groups) {
      ihex_check_record(group.addr_row);
      group.base_offset();
      for (const auto& row : group.data_rows) ihex_check_record(row);
    }
    words = image.get_u32_list();
  } catch (const ihextools::IHexError&) {
    return 0;  // shown to the user; nothing is sent
  }
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (words[i].first <= words[i - 1].first) invariant_broken("words out of address order, or two at one address");
  }
  // The update's chunks: runs of consecutive words, at most 64 each.
  std::vector<std::vector<ihextools::AddressWord>> chunks;
  for (const auto& w : words) {
    if (chunks.empty() || chunks.back().size() == xbvc::FLASH_COMMAND_WORDS || chunks.back().back().first + 4 != w.first) {
      chunks.emplace_back();
    }
    chunks.back().push_back(w);
  }
  for (const auto& chunk : chunks) {
    xbvc::Message cmd(xbvc::flash_command);
    cmd.set("offset", chunk.front().first);
    cmd.set("data_len", static_cast<std::int64_t>(chunk.size()));
    for (std::size_t k = 0; k < chunk.size(); ++k) cmd.set("data", chunk[k].second, k);
    ihex_check_frame(cmd);
  }
  return 0;
}

}  // namespace velquist::fuzz

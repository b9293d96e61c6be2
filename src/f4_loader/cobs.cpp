#include "f4_loader/cobs.h"

namespace velquist::cobs {

std::string encode(std::string_view input) {
  std::string out;
  out.reserve(input.size() + input.size() / 254 + 2);
  std::size_t code_at = 0;
  out.push_back('\x01');  // placeholder of the first block's code
  unsigned char code = 1;
  auto close_block = [&] {
    out[code_at] = static_cast<char>(code);
    code_at = out.size();
    out.push_back('\x01');
    code = 1;
  };
  for (char c : input) {
    if (c == '\0') {
      close_block();
      continue;
    }
    out.push_back(c);
    if (++code == 0xFF) close_block();
  }
  // A block closed by its 254th byte at the very end leaves an empty block, whose code 01 ends the
  // output as the published scheme writes it.
  out[code_at] = static_cast<char>(code);
  return out;
}

std::optional<std::string> decode(std::string_view frame) {
  std::string out;
  out.reserve(frame.size());
  std::size_t pos = 0;
  while (pos < frame.size()) {
    const auto code = static_cast<unsigned char>(frame[pos]);
    if (code == 0) return std::nullopt;
    if (pos + code > frame.size() && code != 1) return std::nullopt;
    for (std::size_t k = 1; k < code; ++k) {
      if (frame[pos + k] == '\0') return std::nullopt;
      out.push_back(frame[pos + k]);
    }
    pos += code;
    if (code != 0xFF && pos < frame.size()) out.push_back('\0');
  }
  return out;
}

}  // namespace velquist::cobs

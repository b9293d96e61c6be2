#pragma once
// Consistent overhead byte stuffing: the framing of the bootloader protocol. An encoded frame holds no
// 0x00 byte, so a single 0x00 can end it on the wire.
#include <optional>
#include <string>
#include <string_view>

namespace velquist::cobs {

// The stuffed form of the input (without the closing 0x00).
std::string encode(std::string_view input);

// The original bytes of a stuffed frame (without its closing 0x00); none when the frame is malformed
// (a code that reaches past its end, or a 0x00 inside it).
std::optional<std::string> decode(std::string_view frame);

}  // namespace velquist::cobs

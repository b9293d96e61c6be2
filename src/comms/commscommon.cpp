#include "comms/commscommon.h"

#include "util/log.h"

namespace velquist {

ChainableException::ChainableException(std::string text_cause)
    : cause_(Cause{text_cause, nullptr}), message_("caused by '" + text_cause + "'") {}

ChainableException::ChainableException(std::exception_ptr error_cause) {
  if (!error_cause) return;
  std::string text;
  try {
    std::rethrow_exception(error_cause);
  } catch (const std::exception& e) {
    text = e.what();
  } catch (...) {
    text = "unknown error";
  }
  cause_ = Cause{text, error_cause};
  message_ = "caused by " + text;
}

bool ReceiveQueue::offer(std::string line) {
  if (lines_.put(std::move(line))) {
    if (overflow_dropped_ > 0) {
      vlog::debug("{}: the receive queue has room again; {} lines were dropped", tag_, overflow_dropped_);
      overflow_dropped_ = 0;
    }
    return true;
  }
  if (lines_.is_closed()) return false;  // the connection is closing: nothing is lost that anyone awaits
  if (overflow_dropped_++ == 0) {
    vlog::warning("{}: Rx Queue overflow", tag_);
  }
  ++dropped_;
  return false;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int extra;
    unsigned int cp;
    unsigned int min;
    if ((c & 0xE0) == 0xC0) {
      extra = 1;
      cp = c & 0x1F;
      min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      cp = c & 0x0F;
      min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      cp = c & 0x07;
      min = 0x10000;
    } else {
      return false;
    }
    if (i + static_cast<std::size_t>(extra) >= n) return false;
    for (int k = 1; k <= extra; ++k) {
      auto cc = static_cast<unsigned char>(bytes[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

}  // namespace velquist

// Lines from the logger: the transport's length and UTF-8 checks, the receive thread's decoding, its log
// lines (the warning for a line it cannot use among them) and the dispatcher,
// then every listener's reading of what it is given (samples and channel lists into the data bus and its
// derived channels, status sections, version, capabilities and configuration replies). The lines of one
// input reach one fresh set of listeners in order, so a channel list can precede the samples it decodes.
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "api/lgxapi.h"
#include "comms/commscommon.h"
#include "comms/serial/serial_connection.h"
#include "util/utf8.h"

namespace velquist::fuzz {

namespace {

struct NoReplies : MessageSource {
  bool send_api_msg(const Json&) override { return true; }
};

}  // namespace

int fuzz_logger_line(const std::uint8_t* data, std::size_t size) {
  ApiDispatcher dispatcher;
  MessageListeners listeners(dispatcher);
  NoReplies logger;
  for (std::string line : lines_of(text_of(data, size))) {
    // The line readers drop a line longer than their limit (not counting a CR before its line feed), and
    // read the bytes of one that are not UTF-8 as U+FFFD, before the receive thread sees it.
    const std::size_t length = line.size() - (line.ends_with('\r') ? 1 : 0);
    if (line.empty() || length > SerialConnection::MAX_LINE) continue;
    line = to_valid_utf8(line);
    // The receive thread's own steps and log lines (every log line is formatted: see log_everything_nowhere).
    try {
      const LgxApi::DecodedLine decoded = LgxApi::decode_line(line);
      LgxApi::log_received(line, decoded);
      if (decoded.none) {
        LgxApi::tell_lines_without_message(*decoded.none, 1, line, decoded.why);
        continue;
      }
      dispatcher.dispatch_msg(decoded.message, &logger);
    } catch (const std::exception& e) {
      LgxApi::log_unusable(line, false, e.what());
    }
  }
  return 0;
}

}  // namespace velquist::fuzz

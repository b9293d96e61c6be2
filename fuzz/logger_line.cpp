// Lines from the logger: the transport's UTF-8 check, the receive thread's decoding and the dispatcher,
// then every listener's reading of what it is given (samples and channel lists into the data bus and its
// derived channels, status sections, version, capabilities and configuration replies). The lines of one
// input reach one fresh set of listeners in order, so a channel list can precede the samples it decodes.
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "api/lgxapi.h"
#include "comms/commscommon.h"
#include "util/log.h"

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
  for (const std::string& line : lines_of(text_of(data, size))) {
    // The line readers refuse a line that is not UTF-8 before the receive thread sees it.
    if (line.empty() || !is_valid_utf8(line)) continue;
    try {
      const Json message = LgxApi::decode_line(line);
      // Logged with the credentials masked when debug logging is on.
      vlog::debug("LGXAPI: Rx: {}", vlog::mask_credentials(line));
      dispatcher.dispatch_msg(message, &logger);
    } catch (const std::exception& e) {
      vlog::warning("LGXAPI: Message rx worker exception: '{}' | {}", vlog::mask_credentials(line), e.what());
    }
  }
  return 0;
}

}  // namespace velquist::fuzz

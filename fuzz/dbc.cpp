// A CAN database file (DBC) as the CAN channels screen imports it: parsed, converted into a "can"
// preset's channel list, and each channel read as a CAN channel. A file the reader accepts gives
// channels the channel reader accepts.
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "config/can_config.h"
#include "config/dbc_file.h"

#include <string>

namespace velquist::fuzz {

int fuzz_dbc(const std::uint8_t* data, std::size_t size) {
  DbcDatabase database;
  try {
    database = parse_dbc(text_of(data, size));
  } catch (const DbcError&) {
    return 0;  // "Error importing DBC"
  }
  Json preset;
  try {
    preset = CANMappingConverter::convert(database);
  } catch (const DbcError&) {
    return 0;  // a file with no channel
  }
  for (const Json& entry : preset.at("chans")) {
    CANChannel channel;
    try {
      channel.from_json_dict(entry);
    } catch (const std::exception& e) {
      invariant_broken(std::string("a converted DBC signal is no CAN channel: ") + e.what() + ": " + entry.dump());
    }
    channel.to_json_dict();
  }
  return 0;
}

}  // namespace velquist::fuzz

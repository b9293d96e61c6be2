// A CAN database file (DBC) as the CAN channels screen imports it: parsed, converted into a "can"
// preset's channel list, and each channel read as a CAN channel. A file the reader accepts gives
// channels the channel reader accepts, with names of their own and finite numbers.
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "config/can_config.h"
#include "config/dbc_file.h"

#include <cctype>
#include <cmath>
#include <set>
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
  std::set<std::string> names;
  for (const Json& entry : preset.at("chans")) {
    // Every channel has a name of its own within the logger's limit, and numbers a frame can give.
    std::string name = entry.at("nm").get<std::string>();
    if (name.size() > CANMappingConverter::MAX_NAME_LENGTH) invariant_broken("a channel name beyond the limit: " + name);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!names.insert(name).second) invariant_broken("two channels named " + name);
    for (const char* key : {"mult", "add", "min", "max"}) {
      const Json& v = entry.at(key);
      if (!v.is_number() || !std::isfinite(v.get<double>())) {
        invariant_broken(std::string("a converted signal without a finite ") + key);
      }
    }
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

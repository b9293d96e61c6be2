#pragma once
// A reader of CAN database files (DBC): the messages and their signals, with bit position, byte order,
// sign, factor, offset, range and units. Everything else a DBC file holds (nodes, comments, attributes,
// value tables, signal types) is skipped; multiplexed signals are read as plain signals. And the
// conversion of a DBC file into a "can" preset's channel list.
#include "util/json.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velquist {

class DbcError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct DbcSignal {
  std::string name;
  int start_bit = 0;  // as the file numbers it (for big-endian signals, the most significant bit)
  int size = 0;       // bits
  bool little_endian = true;
  bool is_signed = false;
  double factor = 1.0;
  double offset = 0.0;
  double minimum = 0.0;
  double maximum = 0.0;
  std::string unit;
  bool multiplexer = false;  // the signal that selects the multiplexed ones
  int multiplex_id = -1;     // for a multiplexed signal, the selector value it is sent under
};

struct DbcMessage {
  std::uint32_t arbitration_id = 0;  // without the extended-frame flag: the low 29 bits of an extended id
  bool extended = false;             // a 29-bit identifier (bit 31 set in the file)
  std::string name;
  int length = 0;  // bytes
  std::vector<DbcSignal> signals_;
};

struct DbcDatabase {
  std::vector<DbcMessage> messages;  // in file order
};

// The largest DBC file read: well above the CAN databases of whole vehicles; a larger file is refused.
inline constexpr std::size_t MAX_DBC_FILE_BYTES = 16u << 20;

// Throws DbcError naming the line of a message or signal definition that does not read. The
// pseudo-message with id 0xC0000000, which holds the signals sent in no frame, is left out (logged once).
DbcDatabase parse_dbc(std::string_view text);
// Throws DbcError when the file cannot be read or does not parse.
DbcDatabase read_dbc_file(const std::string& path);

// A DBC file as a "can" preset's data: {"chans": [channel, ...]}, one channel per signal of every message
// whose id is not 0.
class CANMappingConverter {
 public:
  static constexpr int DEFAULT_SAMPLE_RATE = 10;
  static constexpr int DEFAULT_SUBID = -1;
  static constexpr int TYPE_SIGNED = 1;
  static constexpr int TYPE_UNSIGNED = 0;
  static constexpr int DEFAULT_PRECISION = 0;
  static constexpr int DEFAULT_CAN_BUS = 0;
  static constexpr double DEFAULT_DIVIDER = 1.0;
  static constexpr int DEFAULT_FILTER_ID = 0;
  static constexpr int DEFAULT_ID_MASK = 0;
  static constexpr std::size_t MAX_NAME_LENGTH = 11;

  // One channel of a signal of a message with that id.
  static Json channel_of(const DbcSignal& signal, std::uint32_t arbitration_id);
  static Json convert(const DbcDatabase& database);
  // Throws (after logging "Error importing DBC: ...") when the file does not read or yields no channel.
  static Json convert_dbc(const std::string& path);
};

}  // namespace velquist

#pragma once
// A reader of CAN database files (DBC): the messages and their signals, with bit position, byte order,
// sign, factor, offset, range and units. Everything else a DBC file holds (nodes, comments, attributes,
// value tables, signal types) is skipped; multiplexed signals are read as plain signals. And the
// conversion of a DBC file's signals into a "can" preset's channel list.
#include "util/json.h"

#include <cstddef>
#include <cstdint>
#include <functional>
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
  // The signals left out because no frame can hold them, each as "line N: signal S of M: why", in file order.
  std::vector<std::string> refused;
};

// The largest DBC file read: well above the CAN databases of whole vehicles; a larger file is refused.
inline constexpr std::size_t MAX_DBC_FILE_BYTES = 16u << 20;
// The most signals read from one file. A whole vehicle's database holds a few thousand, and a logger maps at
// most a few hundred of them (its CAN channel slots); a file with more is refused before they are built, so
// a hostile file cannot fill the memory with hundreds of thousands of signals.
inline constexpr std::size_t MAX_DBC_SIGNALS = 20000;
// The largest frame: a CAN FD frame of 64 data bytes. A signal that does not lie within it, that has no bits
// or more than 64 (a DBC signal's most), or whose factor, offset or range is not a finite number (nan, inf),
// maps to nothing and is refused, naming why.
inline constexpr int MAX_DBC_FRAME_BITS = 64 * 8;
inline constexpr int MAX_DBC_SIGNAL_BITS = 64;

// Told the share of the file read so far (0 to 1), now and then; called on the reading thread.
using DbcProgress = std::function<void(double fraction)>;

// Throws DbcError naming the line of a message or signal definition that does not read, or when the file
// holds more than MAX_DBC_SIGNALS signals. The pseudo-message with id 0xC0000000, which holds the signals sent
// in no frame, is left out (logged once); signals no frame can hold are left out into `refused` (each logged).
DbcDatabase parse_dbc(std::string_view text, const DbcProgress& progress = {});
// Throws DbcError when the file cannot be read or does not parse.
DbcDatabase read_dbc_file(const std::string& path, const DbcProgress& progress = {});

// One signal of a database: the index of its message and its index there.
struct DbcSignalRef {
  std::size_t message = 0;
  std::size_t signal = 0;
  bool operator==(const DbcSignalRef&) const = default;
};

// A DBC file's signals as a "can" preset's data: {"chans": [channel, ...]}.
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

  // One channel of a signal of a message with that id; its name is the signal's first MAX_NAME_LENGTH
  // characters.
  static Json channel_of(const DbcSignal& signal, std::uint32_t arbitration_id);
  // The signals a file offers, in file order: every signal of every message whose id is not 0.
  static std::vector<DbcSignalRef> importable(const DbcDatabase& database);
  // The chosen signals, in the order given. Each name is cut to MAX_NAME_LENGTH and kept unique, in any
  // letter case, against `taken` (the names of the mappings the import keeps) and the names before it: a
  // name in use gets the first free suffix "_2", "_3", ..., cut before it so that the whole keeps within the
  // limit (a second "CR_Ods_Chks" becomes "CR_Ods_Ch_2"). Throws DbcError "Error importing DBC; no
  // importable channels found" when none is chosen.
  static Json convert(const DbcDatabase& database, const std::vector<DbcSignalRef>& chosen,
                      const std::vector<std::string>& taken = {});
  // Every importable signal.
  static Json convert(const DbcDatabase& database);
  // Throws (after logging "Error importing DBC: ...") when the file does not read or yields no channel.
  static Json convert_dbc(const std::string& path);
};

}  // namespace velquist

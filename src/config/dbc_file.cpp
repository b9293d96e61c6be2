#include "config/dbc_file.h"

#include "util/log.h"

#include <charconv>
#include <fstream>
#include <regex>
#include <sstream>

namespace velquist {

namespace {

constexpr std::uint32_t kExtendedFlag = 0x80000000u;
constexpr std::uint32_t kExtendedIdMask = 0x1FFFFFFFu;  // an extended frame's id has 29 bits
// The id of the file's holder of signals sent in no frame: a pseudo-message, never a frame on the bus.
constexpr std::uint32_t kIndependentSignalsId = 0xC0000000u;

std::string dbc_trim(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(b, e - b + 1));
}

bool starts_with_word(const std::string& line, const char* word) {
  const std::string w(word);
  return line.size() > w.size() && line.compare(0, w.size(), w) == 0 &&
         (line[w.size()] == ' ' || line[w.size()] == '\t');
}

double number(const std::string& text, int line_no, const char* what) {
  try {
    std::size_t used = 0;
    const double v = std::stod(text, &used);
    if (dbc_trim(text.substr(used)).empty()) return v;
  } catch (const std::exception&) {
  }
  throw DbcError("line " + std::to_string(line_no) + ": " + what + " is no number: " + text);
}

// Statements of the file, one per line, a quoted text that runs over several lines (a comment) joined into
// the line it began on, so that nothing inside it is taken for a definition.
std::vector<std::pair<int, std::string>> logical_lines(std::string_view text) {
  std::vector<std::pair<int, std::string>> out;
  std::string current;
  int start_line = 1;
  int line_no = 1;
  bool in_quote = false;
  bool escaped = false;
  for (char c : text) {
    if (c == '\n') {
      if (in_quote) {
        current += ' ';
      } else {
        out.emplace_back(start_line, std::move(current));
        current.clear();
        start_line = line_no + 1;
      }
      ++line_no;
      continue;
    }
    if (in_quote) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_quote = false;
      }
    } else if (c == '"') {
      in_quote = true;
    }
    current += c;
  }
  if (!current.empty()) out.emplace_back(start_line, std::move(current));
  return out;
}

}  // namespace

DbcDatabase parse_dbc(std::string_view text) {
  // BO_ <id> <name>: <length> <sender>
  static const std::regex message_re(R"re(^BO_\s+(\d+)\s+([A-Za-z0-9_]+)\s*:\s*(\d+)(\s+.*)?$)re");
  // SG_ <name> [M|m<n>[M]] : <start>|<size>@<order><sign> (<factor>,<offset>) [<min>|<max>] "<unit>" <receivers>
  static const std::regex signal_re(
      R"re(^SG_\s+([A-Za-z0-9_]+)\s*(M|m\d+M?)?\s*:\s*(\d+)\s*\|\s*(\d+)\s*@\s*([01])\s*([+-])\s*\(\s*([^,\s]+)\s*,\s*([^)\s]+)\s*\)\s*\[\s*([^|\s]+)\s*\|\s*([^\]\s]+)\s*\]\s*"((?:[^"\\]|\\.)*)"(.*)$)re");
  DbcDatabase db;
  DbcMessage* current = nullptr;
  bool pseudo_logged = false;
  for (const auto& [line_no, raw] : logical_lines(text)) {
    const std::string line = dbc_trim(raw);
    if (starts_with_word(line, "BO_")) {
      std::smatch m;
      if (!std::regex_match(line, m, message_re)) {
        throw DbcError("line " + std::to_string(line_no) + ": a message definition that does not read");
      }
      DbcMessage msg;
      unsigned long long id = 0;
      try {
        id = std::stoull(m[1].str());
      } catch (const std::exception&) {
        throw DbcError("line " + std::to_string(line_no) + ": message id out of range");
      }
      if (id > 0xFFFFFFFFull) throw DbcError("line " + std::to_string(line_no) + ": message id out of range");
      if (id == kIndependentSignalsId) {
        // Its signals belong to no frame, so nothing can be mapped from them.
        if (!pseudo_logged) {
          vlog::info("DBC: skipped {} (id {}): it holds signals sent in no frame", m[2].str(), id);
          pseudo_logged = true;
        }
        current = nullptr;
        continue;
      }
      msg.extended = (id & kExtendedFlag) != 0;
      msg.arbitration_id = msg.extended ? static_cast<std::uint32_t>(id) & kExtendedIdMask : static_cast<std::uint32_t>(id);
      msg.name = m[2].str();
      try {
        msg.length = std::stoi(m[3].str());
      } catch (const std::exception&) {
        throw DbcError("line " + std::to_string(line_no) + ": message length out of range");
      }
      db.messages.push_back(std::move(msg));
      current = &db.messages.back();
    } else if (starts_with_word(line, "SG_")) {
      std::smatch m;
      if (!std::regex_match(line, m, signal_re)) {
        throw DbcError("line " + std::to_string(line_no) + ": a signal definition that does not read");
      }
      // A signal outside any message belongs to nothing the logger can map.
      if (!current) continue;
      DbcSignal s;
      s.name = m[1].str();
      const std::string mux = m[2].str();
      s.multiplexer = mux == "M" || (!mux.empty() && mux.back() == 'M');
      if (!mux.empty() && mux[0] == 'm') {
        std::from_chars(mux.data() + 1, mux.data() + mux.size(), s.multiplex_id);
      }
      try {
        s.start_bit = std::stoi(m[3].str());
        s.size = std::stoi(m[4].str());
      } catch (const std::exception&) {
        throw DbcError("line " + std::to_string(line_no) + ": signal position out of range");
      }
      s.little_endian = m[5].str() == "1";
      s.is_signed = m[6].str() == "-";
      s.factor = number(m[7].str(), line_no, "factor");
      s.offset = number(m[8].str(), line_no, "offset");
      s.minimum = number(m[9].str(), line_no, "minimum");
      s.maximum = number(m[10].str(), line_no, "maximum");
      s.unit = m[11].str();
      current->signals_.push_back(std::move(s));
    } else if (!line.empty()) {
      // Any other statement ends the signal list of the message before it.
      current = nullptr;
    }
  }
  return db;
}

DbcDatabase read_dbc_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DbcError("cannot open " + path);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) throw DbcError("cannot read " + path);
  return parse_dbc(buffer.str());
}

Json CANMappingConverter::channel_of(const DbcSignal& signal, std::uint32_t arbitration_id) {
  int length = signal.size;
  int offset = signal.start_bit;
  const bool bit_mode = length % 8 != 0 || offset % 8 != 0;
  if (!bit_mode) {
    length /= 8;
    offset /= 8;
  }
  Json c = Json::object();
  c["bm"] = bit_mode;
  c["len"] = length;
  c["offset"] = offset;
  c["mult"] = signal.factor;
  c["add"] = signal.offset;
  c["bigEndian"] = !signal.little_endian;
  c["type"] = signal.is_signed ? TYPE_SIGNED : TYPE_UNSIGNED;
  c["nm"] = signal.name.substr(0, MAX_NAME_LENGTH);
  c["min"] = signal.minimum;
  c["max"] = signal.maximum;
  c["ut"] = "";
  c["bus"] = DEFAULT_CAN_BUS;
  c["div"] = DEFAULT_DIVIDER;
  c["filtId"] = DEFAULT_FILTER_ID;
  c["id"] = arbitration_id;
  c["idMask"] = DEFAULT_ID_MASK;
  c["prec"] = DEFAULT_PRECISION;
  c["sr"] = DEFAULT_SAMPLE_RATE;
  c["subId"] = DEFAULT_SUBID;
  return c;
}

Json CANMappingConverter::convert(const DbcDatabase& database) {
  Json chans = Json::array();
  for (const auto& msg : database.messages) {
    if (msg.arbitration_id == 0) continue;
    for (const auto& s : msg.signals_) chans.push_back(channel_of(s, msg.arbitration_id));
  }
  if (chans.empty()) throw DbcError("Error importing DBC; no importable channels found");
  return Json{{"chans", std::move(chans)}};
}

Json CANMappingConverter::convert_dbc(const std::string& path) {
  try {
    return convert(read_dbc_file(path));
  } catch (const std::exception& e) {
    vlog::error("Error importing DBC: {}", e.what());
    throw;
  }
}

}  // namespace velquist

#include "config/dbc_file.h"

#include "util/decimal.h"
#include "util/log.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <optional>
#include <set>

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

std::string line_text(int line_no) { return "line " + std::to_string(line_no); }

// The same in every locale: a file's "0.25" is a quarter also where the user writes 0,25.
double number(std::string_view text, int line_no, const char* what) {
  if (const std::optional<double> v = decimal::parse(text)) return *v;
  throw DbcError(line_text(line_no) + ": " + what + " is no number: " + std::string(text));
}

// A bit position or size; none when it is beyond any int (the caller says why that cannot be).
std::optional<int> bit_count(std::string_view digits) {
  int v = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return v;
}

// Why no frame can hold the signal, or nothing when one can. The start bit of a big-endian signal is its
// most significant bit, counted down within its byte and on into the next byte's bit 7.
std::optional<std::string> dbc_signal_fault(const DbcSignal& s, std::optional<int> start, std::optional<int> size) {
  if (!size || *size < 1 || *size > MAX_DBC_SIGNAL_BITS) {
    return "its size is not 1 to " + std::to_string(MAX_DBC_SIGNAL_BITS) + " bits";
  }
  if (!start || *start >= MAX_DBC_FRAME_BITS) {
    return "its start bit lies beyond the largest frame (" + std::to_string(MAX_DBC_FRAME_BITS / 8) + " bytes)";
  }
  long long last_bit = 0;  // the bit that ends the signal, as a little-endian position
  if (s.little_endian) {
    last_bit = static_cast<long long>(*start) + *size - 1;
  } else {
    const int in_first_byte = *start % 8 + 1;
    const int rest = *size - in_first_byte;
    last_bit = (static_cast<long long>(*start / 8) + (rest > 0 ? (rest + 7) / 8 : 0)) * 8;
  }
  if (last_bit >= MAX_DBC_FRAME_BITS) {
    return "it runs beyond the largest frame (" + std::to_string(MAX_DBC_FRAME_BITS / 8) + " bytes)";
  }
  const std::pair<const char*, double> numbers[] = {
      {"factor", s.factor}, {"offset", s.offset}, {"minimum", s.minimum}, {"maximum", s.maximum}};
  for (const auto& [what, value] : numbers) {
    if (!std::isfinite(value)) return std::string("its ") + what + " is not a finite number";
  }
  return std::nullopt;
}

std::string dbc_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The name cut to the limit, made unique in any letter case against `taken` (lower-cased names), which
// receives it.
std::string unique_channel_name(std::string_view name, std::set<std::string>& taken) {
  const std::size_t limit = CANMappingConverter::MAX_NAME_LENGTH;
  std::string candidate(name.substr(0, limit));
  for (int n = 2; taken.count(dbc_lower(candidate)) != 0; ++n) {
    const std::string suffix = "_" + std::to_string(n);
    candidate = std::string(name.substr(0, limit - suffix.size())) + suffix;
  }
  taken.insert(dbc_lower(candidate));
  return candidate;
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


// Reads one statement from left to right, each character once: the reader never backtracks, so no
// line, however long, costs more than its length.
class DbcCursor {
 public:
  explicit DbcCursor(std::string_view text) : text_(text) {}

  bool at_end() const { return pos_ >= text_.size(); }
  std::size_t position() const { return pos_; }
  char peek() const { return at_end() ? '\0' : text_[pos_]; }
  // Skips blanks; true when there was at least one.
  bool blanks() {
    const std::size_t from = pos_;
    while (!at_end() && dbc_blank(text_[pos_])) ++pos_;
    return pos_ > from;
  }
  bool literal(char c) {
    if (at_end() || text_[pos_] != c) return false;
    ++pos_;
    return true;
  }
  // One character of the set, or nothing (empty).
  std::string_view one_of(std::string_view set) {
    if (at_end() || set.find(text_[pos_]) == std::string_view::npos) return {};
    return text_.substr(pos_++, 1);
  }
  // The longest run of characters the predicate accepts (empty when none).
  template <typename Pred>
  std::string_view run(Pred accept) {
    const std::size_t from = pos_;
    while (!at_end() && accept(text_[pos_])) ++pos_;
    return text_.substr(from, pos_ - from);
  }
  std::string_view digits() {
    return run([](char c) { return c >= '0' && c <= '9'; });
  }
  std::string_view identifier() {
    return run([](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; });
  }
  // A blank-free token that stops before `stop`.
  std::string_view token_before(char stop) {
    return run([stop](char c) { return c != stop && !dbc_blank(c); });
  }
  // A quoted text's inside (escapes kept as written), the quotes read; none when it is not closed.
  std::optional<std::string_view> quoted() {
    if (!literal('"')) return std::nullopt;
    const std::size_t from = pos_;
    while (!at_end() && text_[pos_] != '"') pos_ += text_[pos_] == '\\' ? 2 : 1;
    if (at_end()) return std::nullopt;
    const std::string_view inside = text_.substr(from, pos_ - from);
    ++pos_;
    return inside;
  }

  static bool dbc_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

struct DbcMessageLine {
  std::string_view id, name, length;
};

// BO_ <id> <name>: <length> [<sender>...]
std::optional<DbcMessageLine> read_message_line(std::string_view line) {
  DbcCursor c(line);
  DbcMessageLine m;
  if (!c.literal('B') || !c.literal('O') || !c.literal('_') || !c.blanks()) return std::nullopt;
  m.id = c.digits();
  if (m.id.empty() || !c.blanks()) return std::nullopt;
  m.name = c.identifier();
  if (m.name.empty()) return std::nullopt;
  c.blanks();
  if (!c.literal(':')) return std::nullopt;
  c.blanks();
  m.length = c.digits();
  if (m.length.empty()) return std::nullopt;
  // The senders, whatever they are, after a blank.
  if (!c.at_end() && !c.blanks()) return std::nullopt;
  return m;
}

struct DbcSignalLine {
  std::string_view name, mux, start, size, order, sign, factor, offset, minimum, maximum, unit;
};

// SG_ <name> [M|m<n>[M]] : <start>|<size>@<order><sign> (<factor>,<offset>) [<min>|<max>] "<unit>" <receivers>
std::optional<DbcSignalLine> read_signal_line(std::string_view line) {
  DbcCursor c(line);
  DbcSignalLine s;
  // Each step: optional blanks, then what must come.
  auto expect = [&c](char ch) {
    c.blanks();
    return c.literal(ch);
  };
  if (!c.literal('S') || !c.literal('G') || !c.literal('_') || !c.blanks()) return std::nullopt;
  s.name = c.identifier();
  if (s.name.empty()) return std::nullopt;
  c.blanks();
  // M when the signal selects others; m and the selector value it is sent under (then M when it selects
  // others in turn).
  const std::size_t mux_from = c.position();
  if (!c.one_of("M").empty()) {
    s.mux = line.substr(mux_from, 1);
  } else if (!c.one_of("m").empty()) {
    if (c.digits().empty()) return std::nullopt;
    c.one_of("M");
    s.mux = line.substr(mux_from, c.position() - mux_from);
  }
  if (!expect(':')) return std::nullopt;
  c.blanks();
  s.start = c.digits();
  if (s.start.empty() || !expect('|')) return std::nullopt;
  c.blanks();
  s.size = c.digits();
  if (s.size.empty() || !expect('@')) return std::nullopt;
  c.blanks();
  s.order = c.one_of("01");
  if (s.order.empty()) return std::nullopt;
  c.blanks();
  s.sign = c.one_of("+-");
  if (s.sign.empty()) return std::nullopt;
  if (!expect('(')) return std::nullopt;
  c.blanks();
  s.factor = c.token_before(',');
  if (s.factor.empty() || !expect(',')) return std::nullopt;
  c.blanks();
  s.offset = c.token_before(')');
  if (s.offset.empty() || !expect(')') || !expect('[')) return std::nullopt;
  c.blanks();
  s.minimum = c.token_before('|');
  if (s.minimum.empty() || !expect('|')) return std::nullopt;
  c.blanks();
  s.maximum = c.token_before(']');
  if (s.maximum.empty() || !expect(']')) return std::nullopt;
  c.blanks();
  const auto unit = c.quoted();
  if (!unit) return std::nullopt;
  s.unit = *unit;
  // The receivers: anything.
  return s;
}

}  // namespace

DbcDatabase parse_dbc(std::string_view text, const DbcProgress& progress) {
  if (text.size() > MAX_DBC_FILE_BYTES) {
    throw DbcError("the file is larger than " + std::to_string(MAX_DBC_FILE_BYTES >> 20) + " MiB");
  }
  DbcDatabase db;
  DbcMessage* current = nullptr;
  bool pseudo_logged = false;
  std::size_t signal_count = 0;
  const auto lines = logical_lines(text);
  // About a hundred reports for a whole file, however many lines it has.
  const std::size_t report_every = std::max<std::size_t>(1, lines.size() / 100);
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const auto& [line_no, raw] = lines[index];
    if (progress && index % report_every == 0) progress(static_cast<double>(index) / static_cast<double>(lines.size()));
    const std::string line = dbc_trim(raw);
    if (starts_with_word(line, "BO_")) {
      const auto m = read_message_line(line);
      if (!m) {
        throw DbcError(line_text(line_no) + ": a message definition that does not read");
      }
      DbcMessage msg;
      unsigned long long id = 0;
      const auto [id_end, id_ec] = std::from_chars(m->id.data(), m->id.data() + m->id.size(), id);
      if (id_ec != std::errc() || id_end != m->id.data() + m->id.size() || id > 0xFFFFFFFFull) {
        throw DbcError(line_text(line_no) + ": message id out of range");
      }
      if (id == kIndependentSignalsId) {
        // Its signals belong to no frame, so nothing can be mapped from them.
        if (!pseudo_logged) {
          vlog::info("DBC: skipped {} (id {}): it holds signals sent in no frame", m->name, id);
          pseudo_logged = true;
        }
        current = nullptr;
        continue;
      }
      msg.extended = (id & kExtendedFlag) != 0;
      msg.arbitration_id = msg.extended ? static_cast<std::uint32_t>(id) & kExtendedIdMask : static_cast<std::uint32_t>(id);
      msg.name = std::string(m->name);
      const std::optional<int> length = bit_count(m->length);
      if (!length) throw DbcError(line_text(line_no) + ": message length out of range");
      msg.length = *length;
      db.messages.push_back(std::move(msg));
      current = &db.messages.back();
    } else if (starts_with_word(line, "SG_")) {
      const auto m = read_signal_line(line);
      if (!m) {
        throw DbcError(line_text(line_no) + ": a signal definition that does not read");
      }
      // A signal outside any message belongs to nothing the logger can map.
      if (!current) continue;
      // Counted before it is built: a file of more signals than any database holds is refused as it is read.
      if (++signal_count > MAX_DBC_SIGNALS) {
        throw DbcError("the file holds more than " + std::to_string(MAX_DBC_SIGNALS) +
                       " signals, far more than a CAN database of a whole vehicle");
      }
      DbcSignal s;
      s.name = std::string(m->name);
      const std::string_view mux = m->mux;
      s.multiplexer = mux == "M" || (!mux.empty() && mux.back() == 'M');
      if (!mux.empty() && mux[0] == 'm') {
        std::from_chars(mux.data() + 1, mux.data() + mux.size(), s.multiplex_id);
      }
      const std::optional<int> start = bit_count(m->start);
      const std::optional<int> size = bit_count(m->size);
      s.start_bit = start.value_or(0);
      s.size = size.value_or(0);
      s.little_endian = m->order == "1";
      s.is_signed = m->sign == "-";
      s.factor = number(m->factor, line_no, "factor");
      s.offset = number(m->offset, line_no, "offset");
      s.minimum = number(m->minimum, line_no, "minimum");
      s.maximum = number(m->maximum, line_no, "maximum");
      s.unit = std::string(m->unit);
      if (const auto fault = dbc_signal_fault(s, start, size)) {
        std::string refused = line_text(line_no) + ": signal " + s.name + " of " + current->name + ": " + *fault;
        vlog::warning("DBC: left out {}", vlog::escape_controls(refused));
        db.refused.push_back(std::move(refused));
        continue;
      }
      current->signals_.push_back(std::move(s));
    } else if (!line.empty()) {
      // Any other statement ends the signal list of the message before it.
      current = nullptr;
    }
  }
  if (progress) progress(1.0);
  return db;
}

DbcDatabase read_dbc_file(const std::string& path, const DbcProgress& progress) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DbcError("cannot open " + path);
  // Read up to one byte past the limit, so a larger file is refused without being read whole.
  std::string text;
  char chunk[1 << 16];
  while (text.size() <= MAX_DBC_FILE_BYTES && in.read(chunk, sizeof chunk).gcount() > 0) {
    text.append(chunk, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) throw DbcError("cannot read " + path);
  return parse_dbc(text, progress);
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

std::vector<DbcSignalRef> CANMappingConverter::importable(const DbcDatabase& database) {
  std::vector<DbcSignalRef> out;
  for (std::size_t m = 0; m < database.messages.size(); ++m) {
    if (database.messages[m].arbitration_id == 0) continue;
    for (std::size_t s = 0; s < database.messages[m].signals_.size(); ++s) out.push_back({m, s});
  }
  return out;
}

Json CANMappingConverter::convert(const DbcDatabase& database, const std::vector<DbcSignalRef>& chosen,
                                  const std::vector<std::string>& taken) {
  std::set<std::string> names;
  for (const std::string& name : taken) names.insert(dbc_lower(name));
  Json chans = Json::array();
  for (const DbcSignalRef& ref : chosen) {
    const DbcMessage& msg = database.messages.at(ref.message);
    const DbcSignal& signal = msg.signals_.at(ref.signal);
    Json channel = channel_of(signal, msg.arbitration_id);
    channel["nm"] = unique_channel_name(signal.name, names);
    chans.push_back(std::move(channel));
  }
  if (chans.empty()) throw DbcError("Error importing DBC; no importable channels found");
  return Json{{"chans", std::move(chans)}};
}

Json CANMappingConverter::convert(const DbcDatabase& database) { return convert(database, importable(database)); }

Json CANMappingConverter::convert_dbc(const std::string& path) {
  try {
    return convert(read_dbc_file(path));
  } catch (const std::exception& e) {
    vlog::error("Error importing DBC: {}", vlog::escape_controls(e.what()));
    throw;
  }
}

}  // namespace velquist

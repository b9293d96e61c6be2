/*
 * Plays a device's bootloader over zero-terminated frames: feed() splits the bytes at each zero,
 * unstuffs the frames and hands them to handle(), which applies scripts, updates the flash map and
 * returns the framed reply. The link feeds it what is written and queues the replies by due time
 * for _read(). LoggerThenBootloader sends bytes to a logger until a reset command turns them to
 * the bootloader, and back after a new run. Each class releases its mutex_ before calling its own
 * methods that lock it.
 */
#include "support/fake_bootloader.h"

#include "util/json.h"

#include <algorithm>
#include <thread>

namespace velquist::test {

namespace fake_bootloader_codec {

// Writes seven bits per byte, lowest first, with the high bit set on all but the last: 300 becomes
// AC 02. The do loop makes 0 a single 00 byte rather than nothing.
void put_varint(std::string& out, std::uint64_t v) {
  do {
    std::uint8_t b = v & 0x7F;
    v >>= 7;
    if (v) b |= 0x80;
    out.push_back(static_cast<char>(b));
  } while (v);
}

// Moves pos past the bytes read and returns false when the input ends before a byte with its high
// bit clear. Larger values are cut to their low 32 bits.
bool get_varint(const std::string& in, std::size_t& pos, std::uint32_t& value) {
  std::uint64_t v = 0;
  for (int shift = 0;; shift += 7) {
    if (pos >= in.size()) return false;
    auto b = static_cast<std::uint8_t>(in[pos++]);
    if (shift < 64) v |= std::uint64_t(b & 0x7F) << shift;
    if (!(b & 0x80)) break;
  }
  value = static_cast<std::uint32_t>(v);
  return true;
}

// Removes the zeros so that a zero can end a frame: each block starts with its length plus one,
// which stands in for the zero after it. 11 00 22 becomes 02 11 02 22, and empty input becomes 01.
std::string stuff(const std::string& in) {
  std::string out;
  std::string block;
  for (char c : in) {
    if (c == 0) {
      out.push_back(static_cast<char>(block.size() + 1));
      out += block;
      block.clear();
    } else {
      block.push_back(c);
      if (block.size() == 254) {
        // A full block of 254 bytes gets the code FF, which unstuff() reads as having no zero
        // after it.
        out.push_back(static_cast<char>(0xFF));
        out += block;
        block.clear();
      }
    }
  }
  out.push_back(static_cast<char>(block.size() + 1));
  out += block;
  return out;
}

std::optional<std::string> unstuff(const std::string& in) {
  std::string out;
  std::size_t i = 0;
  while (i < in.size()) {
    const auto code = static_cast<std::uint8_t>(in[i]);
    // A zero code or a block running past the end marks a damaged frame, which feed() counts as
    // dropped.
    if (code == 0 || i + code > in.size()) return std::nullopt;
    out.append(in, i + 1, code - 1);
    i += code;
    // The last block stands for no zero, since stuff() always closes with one extra block.
    if (code != 0xFF && i < in.size()) out.push_back('\0');
  }
  return out;
}

}  // namespace fake_bootloader_codec

namespace bootloader_wire {
std::string frame(std::uint32_t id, const std::vector<std::uint32_t>& fields) {
  std::string envelope;
  fake_bootloader_codec::put_varint(envelope, id);
  for (auto f : fields) fake_bootloader_codec::put_varint(envelope, f);
  // frame(3, {0}) has the envelope 03 00, which is stuffed to 02 03 01 and goes out as 02 03 01
  // 00.
  std::string out = fake_bootloader_codec::stuff(envelope);
  out.push_back('\0');
  return out;
}
}  // namespace bootloader_wire

using namespace bootloader_wire;

std::vector<FakeOutput> FakeBootloader::feed(std::string_view bytes) {
  std::vector<std::string> frames;
  {
    std::lock_guard lock(mutex_);
    received_bytes_.append(bytes);
    for (char c : bytes) {
      if (c != '\0') {
        frame_.push_back(c);
        continue;
      }
      // frame_ lives across calls, so a frame split over several writes is joined. An empty one
      // between two zeros is skipped without counting as dropped.
      if (!frame_.empty()) frames.push_back(frame_);
      frame_.clear();
    }
  }
  std::vector<FakeOutput> out;
  for (const auto& f : frames) {
    auto envelope = fake_bootloader_codec::unstuff(f);
    if (!envelope) {
      std::lock_guard lock(mutex_);
      ++dropped_;
      continue;
    }
    auto replies = handle(*envelope);
    out.insert(out.end(), replies.begin(), replies.end());
  }
  return out;
}

std::vector<FakeOutput> FakeBootloader::handle(const std::string& envelope) {
  std::size_t pos = 0;
  std::uint32_t id = 0;
  std::lock_guard lock(mutex_);
  // Commands have even ids and a reply carries the command's id plus one, so an odd id cannot be a
  // command.
  if (!fake_bootloader_codec::get_varint(envelope, pos, id) || id % 2 != 0 || id > GET_VERSION) {
    ++dropped_;
    return {};
  }
  ReceivedFlash f;
  if (id == FLASH) {
    bool ok = fake_bootloader_codec::get_varint(envelope, pos, f.offset) &&
              fake_bootloader_codec::get_varint(envelope, pos, f.data_len);
    for (auto& w : f.data) ok = ok && fake_bootloader_codec::get_varint(envelope, pos, w);
    if (!ok || f.data_len > 64) {
      ++dropped_;
      return {};
    }
  }
  // nth starts at 0 for each id and also counts commands lost below, so a script can pick out one
  // retry. A script entry for nth overrides the rule's answer.
  const int nth = counts_[id]++;
  std::optional<BootloaderAnswer> scripted;
  if (auto it = rules_.find(id); it != rules_.end()) scripted = it->second(nth);
  if (auto it = scripts_.find(id); it != scripts_.end()) {
    if (auto entry = it->second.find(nth); entry != it->second.end()) scripted = entry->second;
  }
  // A lost command is counted in counts_ and lost_ but does not reach the flash map,
  // flash_commands_ or received_ids_.
  if (scripted && scripted->lost) {
    ++lost_[id];
    return {};
  }
  if (id == FLASH) {
    flash_commands_.push_back(f);
    for (std::uint32_t k = 0; k < f.data_len; ++k) flash_[f.offset + 4 * k] = f.data[k];
  }
  received_ids_.push_back(id);
  // Silence comes after the command took effect: flash has changed, but no reply goes out and a
  // RUN does not set started_.
  if (silent_) return {};
  BootloaderAnswer answer;
  if (id == VERIFY) {
    // Without an expected image, any flashed word makes VERIFY succeed; with one, the maps must be
    // equal, so an extra word fails too.
    const bool valid = expected_ ? flash_ == *expected_ : !flash_.empty();
    answer.error = valid ? 0 : 1;
  }
  if (id == GET_VERSION && !version_) answer.send = false;
  // Replaces the whole answer built above, including the VERIFY result and the withheld version.
  if (scripted) answer = *scripted;
  if (!answer.send) return {};
  std::vector<std::uint32_t> fields;
  switch (id) {
    case FLASH:
    case VERIFY:
    case RUN: fields = {answer.error}; break;
    case GET_VERSION:
      if (version_) fields = {(*version_)[0], (*version_)[1], (*version_)[2]};
      break;
    default: break;
  }
  if (id == RUN && answer.error == 0) started_ = true;
  return {FakeOutput{frame(id + 1, fields), answer.delay}};
}

void FakeBootloader::set_answer(std::uint32_t command_id, AnswerRule rule) {
  std::lock_guard lock(mutex_);
  rules_[command_id] = std::move(rule);
}

void FakeBootloader::set_script(std::uint32_t command_id, std::map<int, BootloaderAnswer> script) {
  std::lock_guard lock(mutex_);
  scripts_[command_id] = std::move(script);
}

void FakeBootloader::set_silent(bool silent) {
  std::lock_guard lock(mutex_);
  silent_ = silent;
}

void FakeBootloader::set_version(std::optional<std::array<std::uint32_t, 3>> version) {
  std::lock_guard lock(mutex_);
  version_ = version;
}

void FakeBootloader::set_expected_image(std::map<std::uint32_t, std::uint32_t> words) {
  std::lock_guard lock(mutex_);
  expected_ = std::move(words);
}

std::map<std::uint32_t, std::uint32_t> FakeBootloader::flash() const {
  std::lock_guard lock(mutex_);
  return flash_;
}

std::vector<ReceivedFlash> FakeBootloader::flash_commands() const {
  std::lock_guard lock(mutex_);
  return flash_commands_;
}

std::vector<std::uint32_t> FakeBootloader::received_ids() const {
  std::lock_guard lock(mutex_);
  return received_ids_;
}

std::string FakeBootloader::received_bytes() const {
  std::lock_guard lock(mutex_);
  return received_bytes_;
}

int FakeBootloader::count(std::uint32_t command_id) const {
  std::lock_guard lock(mutex_);
  auto it = counts_.find(command_id);
  return it == counts_.end() ? 0 : it->second;
}

int FakeBootloader::lost(std::uint32_t command_id) const {
  std::lock_guard lock(mutex_);
  auto it = lost_.find(command_id);
  return it == lost_.end() ? 0 : it->second;
}

int FakeBootloader::dropped_frames() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

bool FakeBootloader::started() const {
  std::lock_guard lock(mutex_);
  return started_;
}

// ---------------------------------------------------------------- FakeBootloaderLink

void FakeBootloaderLink::connect() {}

void FakeBootloaderLink::disconnect() {}

void FakeBootloaderLink::inject(std::string bytes, double delay) {
  {
    std::lock_guard lock(mutex_);
    pending_.schedule(std::move(bytes), delay);
  }
  cv_.notify_all();
}

std::string FakeBootloaderLink::written() const {
  std::lock_guard lock(mutex_);
  return written_;
}

std::string FakeBootloaderLink::_read(std::size_t n) {
  std::unique_lock lock(mutex_);
  const auto until = std::chrono::steady_clock::now() + to_duration(POLL_INTERVAL);
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (!pending_.empty() && pending_.front().due <= now) {
      auto& p = pending_.front();
      std::string out = p.bytes.substr(0, n);
      p.bytes.erase(0, out.size());
      if (p.bytes.empty()) pending_.pop_front();
      return out;
    }
    if (now >= until) return {};
    // Sleeps until the next bytes fall due or the poll time ends. inject() notifies, so bytes
    // added meanwhile with an earlier time are seen.
    auto wake = pending_.empty() ? until : std::min(until, pending_.front().due);
    cv_.wait_until(lock, wake);
  }
}

void FakeBootloaderLink::_write(std::string_view bytes) {
  {
    std::lock_guard lock(mutex_);
    written_.append(bytes);
  }
  // Runs after the lock is released, because inject() takes mutex_ itself.
  for (auto& o : bootloader_.feed(bytes)) inject(std::move(o.bytes), o.delay);
}

// ---------------------------------------------------------------- LoggerThenBootloader

std::vector<FakeOutput> LoggerThenBootloader::feed(std::string_view bytes) {
  std::vector<FakeOutput> out;
  while (!bytes.empty()) {
    bool to_bootloader = false;
    {
      std::lock_guard lock(mutex_);
      // Back to the logger once the new firmware runs: what comes after goes to it.
      if (in_bootloader_ && bootloader_.started() && bootloader_.count(RUN) > runs_before_) {
        in_bootloader_ = false;
        line_.clear();
      }
      to_bootloader = in_bootloader_;
    }
    if (to_bootloader) {
      // The bootloader takes all that is left, so a return to the logger is noticed at the next
      // feed().
      auto answers = bootloader_.feed(bytes);
      out.insert(out.end(), answers.begin(), answers.end());
      return out;
    }
    // The logger's bytes up to and with the end of a line; a reset into the bootloader ends its part.
    const auto cr = bytes.find('\r');
    const std::string_view part = bytes.substr(0, cr == std::string_view::npos ? bytes.size() : cr + 1);
    bytes.remove_prefix(part.size());
    auto answers = logger_.feed(part);
    out.insert(out.end(), answers.begin(), answers.end());
    std::lock_guard lock(mutex_);
    line_.append(part);
    if (line_.empty() || line_.back() != '\r') continue;
    const auto command = json::try_parse_lenient(std::string_view(line_).substr(0, line_.size() - 1));
    line_.clear();
    // {"sysReset":{"loader":1}} switches over; a missing loader reads as 0 and does not.
    if (command && command->is_object() && command->contains("sysReset") && (*command)["sysReset"].is_object() &&
        (*command)["sysReset"].value("loader", 0) == 1) {
      in_bootloader_ = true;
      ++resets_;
      // started() can still be true from an earlier update, so the switch back also needs a RUN
      // beyond this count: after one earlier RUN it holds 1, and the count must reach 2.
      runs_before_ = bootloader_.count(RUN);
    }
  }
  return out;
}

std::vector<FakeOutput> LoggerThenBootloader::due(std::chrono::steady_clock::time_point now) {
  return in_bootloader() ? bootloader_.due(now) : logger_.due(now);
}

bool LoggerThenBootloader::in_bootloader() const {
  std::lock_guard lock(mutex_);
  return in_bootloader_;
}

int LoggerThenBootloader::resets_into_bootloader() const {
  std::lock_guard lock(mutex_);
  return resets_;
}

}  // namespace velquist::test

/*
 * Turns typed messages into COBS frames ended by 0x00 and exchanges them over a byte link that a
 * subclass supplies through _read and _write. send() queues a frame for the send thread and waits
 * on a reply slot; the receive thread cuts incoming bytes at each 0x00, decodes the frame, runs
 * the handlers and then fills the slot. Replies are matched by message id alone, so after a missed
 * one the link must fall quiet before another command goes out. start() has to run before a send
 * can be answered.
 */
#include "f4_loader/xbvc.h"

#include "f4_loader/cobs.h"
#include "util/log.h"
#include "util/threadutil.h"

#include <algorithm>

namespace velquist::xbvc {

namespace {

int width_bits(IntType type) {
  switch (type) {
    case IntType::u8:
    case IntType::s8: return 8;
    case IntType::u16:
    case IntType::s16: return 16;
    default: return 32;
  }
}

bool is_signed(IntType type) { return type == IntType::s8 || type == IntType::s16 || type == IntType::s32; }

// Keeps the low bits of the type and reads them as two's complement when it is signed: 0xFFFE is
// 65534 as u16, but 65534 - 65536 = -2 as s16.
std::int64_t reduce(std::uint64_t sum, IntType type) {
  const int bits = width_bits(type);
  const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
  std::uint64_t v = sum & mask;
  if (is_signed(type) && (v >> (bits - 1)) != 0) return static_cast<std::int64_t>(v) - (std::int64_t{1} << bits);
  return static_cast<std::int64_t>(v);
}

// The order of fields here is the wire order, since Message::encode() and from_bytes() both walk
// this table.
const std::vector<MessageSpec>& specs() {
  static const std::vector<MessageSpec> table = {
      {flash_command, "flash_command",
       {{"offset", 1, IntType::u32}, {"data_len", 1, IntType::u32}, {"data", FLASH_COMMAND_WORDS, IntType::u32}}},
      {flash_response, "flash_response", {{"error", 1, IntType::u32}}},
      {verify_command, "verify_command", {}},
      {verify_response, "verify_response", {{"error", 1, IntType::u32}}},
      {run_command, "run_command", {}},
      {run_response, "run_response", {{"error", 1, IntType::u32}}},
      {ping_command, "ping_command", {}},
      {ping_response, "ping_response", {}},
      {get_version_command, "get_version_command", {}},
      {get_version_response, "get_version_response",
       {{"major", 1, IntType::u32}, {"minor", 1, IntType::u32}, {"bugfix", 1, IntType::u32}}},
  };
  return table;
}

}  // namespace

// One-byte types go out as they are. Wider ones go out in groups of 7 bits, lowest first, with
// 0x80 set on each byte but the last: 300 becomes AC 02.
void encode_int(std::string& out, IntType type, std::int64_t value) {
  if (type == IntType::u8 || type == IntType::s8) {
    out.push_back(static_cast<char>(static_cast<std::uint8_t>(value & 0xFF)));
    return;
  }
  auto v = static_cast<std::uint64_t>(std::max<std::int64_t>(value, 0));
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7F) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

// Moves pos past the value, so successive calls read successive fields; gives none when the bytes
// end before the value does. AC 02 reads as 0x2C + (2 << 7) = 300.
std::optional<std::int64_t> decode_int(std::string_view bytes, std::size_t& pos, IntType type) {
  if (type == IntType::u8 || type == IntType::s8) {
    if (pos >= bytes.size()) return std::nullopt;
    return reduce(static_cast<std::uint8_t>(bytes[pos++]), type);
  }
  std::uint64_t sum = 0;
  int shift = 0;
  for (;;) {
    if (pos >= bytes.size()) return std::nullopt;
    const auto b = static_cast<std::uint8_t>(bytes[pos++]);
    // Groups beyond 64 bits cannot change the field's low 32 bits.
    if (shift < 64) sum |= static_cast<std::uint64_t>(b & 0x7F) << shift;
    shift += 7;
    if ((b & 0x80) == 0) break;
  }
  return reduce(sum, type);
}

const MessageSpec* message_spec(std::uint32_t id) {
  for (const auto& s : specs()) {
    if (s.id == id) return &s;
  }
  return nullptr;
}

// ---------------------------------------------------------------- Message

Message::Message(std::uint32_t msg_id) : spec_(message_spec(msg_id)) {
  if (!spec_) throw std::invalid_argument("unknown XBVC message id " + std::to_string(msg_id));
  // Fields start as zeros at their full count, so a flash command filled with 10 words still
  // encodes 64, and data_len tells how many were filled.
  for (const auto& f : spec_->fields) values_.emplace_back(f.count, 0);
}

std::size_t Message::field_index(std::string_view field) const {
  for (std::size_t i = 0; i < spec_->fields.size(); ++i) {
    if (field == spec_->fields[i].name) return i;
  }
  throw std::out_of_range(std::string(spec_->name) + " has no field " + std::string(field));
}

std::int64_t Message::get(std::string_view field, std::size_t index) const { return values(field).at(index); }

void Message::set(std::string_view field, std::int64_t value, std::size_t index) { values(field).at(index) = value; }

std::vector<std::int64_t>& Message::values(std::string_view field) { return values_[field_index(field)]; }

const std::vector<std::int64_t>& Message::values(std::string_view field) const { return values_[field_index(field)]; }

std::string Message::encode() const {
  std::string out;
  encode_int(out, IntType::u32, spec_->id);
  for (std::size_t i = 0; i < spec_->fields.size(); ++i) {
    for (auto v : values_[i]) encode_int(out, spec_->fields[i].type, v);
  }
  return out;
}

std::string Message::frame() const {
  std::string out = cobs::encode(encode());
  out.push_back('\0');
  return out;
}

// A body that ends before the last field gives none; bytes left over after the last field are
// ignored.
std::optional<Message> Message::from_bytes(std::uint32_t msg_id, std::string_view body) {
  if (!message_spec(msg_id)) return std::nullopt;
  Message m(msg_id);
  std::size_t pos = 0;
  for (std::size_t i = 0; i < m.spec_->fields.size(); ++i) {
    for (auto& v : m.values_[i]) {
      auto value = decode_int(body, pos, m.spec_->fields[i].type);
      if (!value) return std::nullopt;
      v = *value;
    }
  }
  return m;
}

std::optional<Message> Message::decode(std::string_view envelope) {
  std::size_t pos = 0;
  auto id = decode_int(envelope, pos, IntType::u32);
  if (!id) return std::nullopt;
  return from_bytes(static_cast<std::uint32_t>(*id), envelope.substr(pos));
}

// ---------------------------------------------------------------- XBVCEdgePoint

XBVCEdgePoint::XBVCEdgePoint(int timeout_ms) : timeout_ms_(timeout_ms) { stopped_.set(); }

// A subclass must call stop() in its own destructor, as XBVCSerialEP does: by the time this one
// runs, the subclass's _read and _write are gone while the threads could still call them.
XBVCEdgePoint::~XBVCEdgePoint() { stop(); }

void XBVCEdgePoint::start() {
  std::lock_guard lock(start_lock_);
  if (rx_thread_.joinable() || tx_thread_.joinable()) return;
  // Cleared before the threads are created, or their loops could end at once. Neither thread
  // exists yet, so the frame state can be reset without a lock.
  stopped_.clear();
  frame_.clear();
  resync_ = false;
  rx_thread_ = std::thread([this] { receive_loop(); });
  tx_thread_ = std::thread([this] { send_loop(); });
}

// Can be called repeatedly, but not from a handler: handlers run on the receive thread, which this
// joins.
void XBVCEdgePoint::stop() {
  std::lock_guard lock(start_lock_);
  stopped_.set();
  if (rx_thread_.joinable()) rx_thread_.join();
  if (tx_thread_.joinable()) tx_thread_.join();
}

void XBVCEdgePoint::receive_loop() {
  while (!stopped_.is_set()) {
    std::string bytes;
    try {
      bytes = _read(256);
    } catch (const std::exception& e) {
      // A read failure counts as no byte; pause so that a broken port does not spin the thread.
      vlog::debug("XBVC: read failed: {}", e.what());
      stopped_.wait(POLL_INTERVAL);
      continue;
    }
    if (bytes.empty()) continue;
    {
      std::lock_guard lock(awaited_mutex_);
      // Any byte counts, even from a frame dropped later, because settle() measures silence on the
      // link rather than valid messages.
      last_arrival_ = std::chrono::steady_clock::now();
    }
    for (char c : bytes) take_byte(c);
  }
  safe_thread_exit();
}

void XBVCEdgePoint::take_byte(char c) {
  if (c != '\0') {
    if (resync_) return;
    if (frame_.size() >= MAX_FRAME_BYTES) {
      vlog::warning("XBVC: frame longer than {} bytes dropped", MAX_FRAME_BYTES);
      frame_.clear();
      // The rest of the long frame is skipped up to its 0x00, so its tail is not taken for a frame
      // of its own.
      resync_ = true;
      return;
    }
    frame_.push_back(c);
    return;
  }
  if (resync_) {
    resync_ = false;
    return;
  }
  if (frame_.empty()) return;
  auto envelope = cobs::decode(frame_);
  frame_.clear();
  if (!envelope) {
    vlog::debug("XBVC: malformed frame dropped");
    return;
  }
  auto msg = Message::decode(*envelope);
  if (!msg) {
    vlog::debug("XBVC: frame of an unknown or short message dropped");
    return;
  }
  publish(*msg);
}

void XBVCEdgePoint::publish(const Message& msg) {
  // A reply answers only the send that was waiting when it arrived, never one made while its handlers ran.
  std::uint64_t arrived_during;
  {
    std::lock_guard lock(awaited_mutex_);
    arrived_during = arm_count_;
  }
  // Handlers are copied out so that they run without the lock; one of them may then call
  // register_handler().
  std::vector<Handler> handlers;
  {
    std::lock_guard lock(handlers_mutex_);
    auto it = handlers_.find(msg.msg_id());
    if (it != handlers_.end()) handlers = it->second;
  }
  for (const auto& h : handlers) {
    try {
      h(msg);
    } catch (...) {
      vlog::log_exception(spdlog::level::err, "XBVC: handler failed: ");
    }
  }
  std::lock_guard lock(awaited_mutex_);
  // If the count was 5 on arrival and a later send raised it to 6 while the handlers ran, this
  // message is not given to that send.
  if (awaited_ && awaited_id_ == msg.msg_id() && arm_count_ == arrived_during) {
    reply_slot_.put(msg);
    awaited_ = false;
    awaited_id_ = 0;
  }
}

// A frame whose write fails is not retried; its sender notices only that no reply comes. The timed
// get lets the loop see a stop while the queue is empty.
void XBVCEdgePoint::send_loop() {
  while (!stopped_.is_set()) {
    auto frame = outbound_.get(POLL_INTERVAL);
    if (!frame) continue;
    try {
      _write(*frame);
    } catch (const std::exception& e) {
      vlog::warning("XBVC: write failed: {}", e.what());
    }
  }
  safe_thread_exit();
}

// Waits until a full timeout has passed since both the miss and the last byte: with 1000 ms, a
// miss at 0 and a byte at 400 end the wait at 1400. Bytes that keep coming extend it up to
// give_up. On false, settling_ stays set, so the next send waits again.
bool XBVCEdgePoint::settle() {
  using Clock = std::chrono::steady_clock;
  const auto quiet = std::chrono::milliseconds(timeout_ms_.load());
  const auto give_up = Clock::now() + quiet * SETTLE_TIMEOUTS;
  for (;;) {
    Clock::time_point until;
    {
      std::lock_guard lock(awaited_mutex_);
      if (!settling_) return true;
      const auto now = Clock::now();
      until = std::max(missed_at_, last_arrival_) + quiet;
      if (now >= until) {
        settling_ = false;
        return true;
      }
      if (now >= give_up) return false;
      until = std::min(until, give_up);
    }
    // Waited without the mutex, so the receive thread can move last_arrival_ meanwhile; the loop
    // then recomputes the end.
    if (stopped_.wait(std::chrono::duration<double>(until - Clock::now()).count())) return false;
  }
}

// Sends run one at a time. Without an expected type the result is none even when the frame was
// queued, so none means failure only if a reply was asked for.
std::optional<Message> XBVCEdgePoint::send(const Message& msg, std::optional<std::uint32_t> expected_response_type) {
  std::lock_guard lock(send_lock_);
  const double wait = timeout_ms_.load() / 1000.0;
  if (!settle()) {
    vlog::warning("XBVC: the link did not fall quiet after a missed reply; {} not sent", msg.name());
    return std::nullopt;
  }
  if (expected_response_type) {
    // Armed before the frame is queued, so a quick reply finds the send waiting. Clearing the slot
    // drops a reply that arrived just after an earlier wait ran out but before missed() disarmed
    // it.
    std::lock_guard awaited(awaited_mutex_);
    awaited_ = true;
    awaited_id_ = *expected_response_type;
    ++arm_count_;
    reply_slot_.clear();
  }
  auto missed = [this] {
    // Nothing pairs a late reply with its command: it must not meet the next one.
    std::lock_guard awaited(awaited_mutex_);
    awaited_ = false;
    awaited_id_ = 0;
    settling_ = true;
    missed_at_ = std::chrono::steady_clock::now();
  };
  if (!outbound_.put(msg.frame(), wait)) {
    vlog::warning("XBVC: outbound queue full; {} not sent", msg.name());
    if (expected_response_type) missed();
    return std::nullopt;
  }
  if (!expected_response_type) return std::nullopt;
  auto reply = reply_slot_.get(wait);
  if (!reply) missed();
  return reply;
}

// Shares the queue with send(), so the bytes go out ahead of any frame queued later; returns
// without waiting for them to be written.
void XBVCEdgePoint::flush() {
  if (!outbound_.put(FLUSH_BYTES, timeout_ms_.load() / 1000.0)) vlog::warning("XBVC: outbound queue full; flush not sent");
}

void XBVCEdgePoint::register_handler(Handler function, std::uint32_t msg_id) {
  std::lock_guard lock(handlers_mutex_);
  // Handlers of one id run in the order they were registered.
  handlers_[msg_id].push_back(std::move(function));
}

}  // namespace velquist::xbvc

#pragma once
// The bootloader's message protocol: the integer codec, the ten message types and the endpoint that
// pairs each command with its reply over a byte channel.
//
// Envelope: the message id as a u32, then the fields in declared order. u8 and s8 are one byte each;
// every other type is base-128, least significant group first, bit 7 set on every byte but the last.
// Frames are the COBS-stuffed envelope followed by one 0x00.
#include "util/sync.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velquist::xbvc {

enum class IntType { u8, s8, u16, s16, u32, s32 };

// Appends the encoded value. Values below 0 are sent as 0 by the base-128 types.
void encode_int(std::string& out, IntType type, std::int64_t value);
// Reads one value at pos (advancing it), reduced to the type's width; none when the bytes end first.
std::optional<std::int64_t> decode_int(std::string_view bytes, std::size_t& pos, IntType type);

// Message ids: even ids are commands, the id one higher is the reply.
enum MsgId : std::uint32_t {
  flash_command = 0,
  flash_response = 1,
  verify_command = 2,
  verify_response = 3,
  run_command = 4,
  run_response = 5,
  ping_command = 6,
  ping_response = 7,
  get_version_command = 8,
  get_version_response = 9,
};

inline constexpr std::size_t FLASH_COMMAND_WORDS = 64;

struct FieldSpec {
  const char* name;
  std::size_t count;  // above 1: an array of that many elements
  IntType type;
};

struct MessageSpec {
  std::uint32_t id;
  const char* name;
  std::vector<FieldSpec> fields;
};

// The declaration of a message id; none for an unknown id.
const MessageSpec* message_spec(std::uint32_t id);

class Message {
 public:
  // Every field 0, arrays filled with zeros. Throws std::invalid_argument for an unknown id.
  explicit Message(std::uint32_t msg_id);

  std::uint32_t msg_id() const { return spec_->id; }
  const char* name() const { return spec_->name; }

  // Element `index` of a field; throws std::out_of_range for an unknown field or index.
  std::int64_t get(std::string_view field, std::size_t index = 0) const;
  void set(std::string_view field, std::int64_t value, std::size_t index = 0);
  std::vector<std::int64_t>& values(std::string_view field);
  const std::vector<std::int64_t>& values(std::string_view field) const;

  // The envelope: id, then the fields.
  std::string encode() const;
  // The envelope stuffed and closed by 0x00, ready for the wire.
  std::string frame() const;
  // The message of this id from the bytes after the id (bytes after the last field are ignored);
  // none when the id is unknown or the bytes end before the last field.
  static std::optional<Message> from_bytes(std::uint32_t msg_id, std::string_view body);
  // The message of a whole envelope; none as above, or for an empty envelope.
  static std::optional<Message> decode(std::string_view envelope);

 private:
  std::size_t field_index(std::string_view field) const;
  const MessageSpec* spec_;
  std::vector<std::vector<std::int64_t>> values_;
};

// The four 0x00 bytes sent without framing: each ends whatever partial frame the other side holds.
inline const std::string FLUSH_BYTES(4, '\0');

// The longest frame the receiver keeps; a longer one is dropped and reception starts again after the
// next 0x00. The longest real frame (a flash command of 64 large words) is under 340 bytes.
inline constexpr std::size_t MAX_FRAME_BYTES = 1024;

// One side of the protocol over a byte channel: a receive thread that turns frames into messages and
// hands them to handlers and to a waiting sender, a send thread that writes queued frames in order, and
// a send lock that allows one command-and-reply exchange at a time.
class XBVCEdgePoint {
 public:
  using Handler = std::function<void(const Message&)>;
  static constexpr int DEFAULT_TIMEOUT_MS = 250;
  static constexpr std::size_t OUTBOUND_QUEUE_SIZE = 64;
  static constexpr double POLL_INTERVAL = 0.02;  // longest wait of either thread before it checks the stop flag
  static constexpr int SETTLE_TIMEOUTS = 10;      // bound of the wait for a quiet link after a missed reply

  explicit XBVCEdgePoint(int timeout_ms = DEFAULT_TIMEOUT_MS);
  virtual ~XBVCEdgePoint();
  XBVCEdgePoint(const XBVCEdgePoint&) = delete;
  XBVCEdgePoint& operator=(const XBVCEdgePoint&) = delete;

  virtual void connect() = 0;
  virtual void disconnect() = 0;

  int timeout_ms() const { return timeout_ms_; }
  void set_timeout_ms(int ms) { timeout_ms_ = ms; }

  // Starts the receive and send threads; nothing happens when they run already.
  void start();
  // Stops and joins both threads; a thread never started is skipped.
  void stop();
  // Queues the message's frame. With a reply id, waits up to timeout_ms for that reply and returns it;
  // none when no reply was awaited or none came in time. A reply that comes later is never returned by
  // a later call: replies carry no sequence number, so after a missed reply the next send first lets the
  // link fall quiet for one reply time-out, discarding whatever arrives, and only then sends. A link that
  // does not fall quiet within SETTLE_TIMEOUTS reply time-outs gets nothing sent (none is returned).
  std::optional<Message> send(const Message& msg, std::optional<std::uint32_t> expected_response_type = std::nullopt);
  // Queues the four 0x00 bytes.
  void flush();
  void register_handler(Handler function, std::uint32_t msg_id);

 protected:
  // Up to n received bytes (waiting at most POLL_INTERVAL for the first), "" when nothing arrived.
  virtual std::string _read(std::size_t n) = 0;
  virtual void _write(std::string_view bytes) = 0;
  // A concrete endpoint calls stop() in its own destructor: the threads use its channel.

 private:
  void receive_loop();
  void send_loop();
  void take_byte(char c);
  void publish(const Message& msg);
  // After a missed reply: waits until nothing has arrived for one reply time-out; false when the link
  // stayed busy for SETTLE_TIMEOUTS of them or the endpoint stopped.
  bool settle();

  std::atomic<int> timeout_ms_;
  ThreadEvent stopped_;  // set while stopped
  std::thread rx_thread_;
  std::thread tx_thread_;
  BlockingQueue<std::string> outbound_{OUTBOUND_QUEUE_SIZE};
  BlockingQueue<Message> reply_slot_{1};
  std::mutex handlers_mutex_;
  std::map<std::uint32_t, std::vector<Handler>> handlers_;
  std::mutex awaited_mutex_;
  bool awaited_ = false;
  std::uint32_t awaited_id_ = 0;
  std::uint64_t arm_count_ = 0;  // sends that have waited for a reply so far
  bool settling_ = false;       // a reply was missed; it may still be on its way
  std::chrono::steady_clock::time_point missed_at_;
  std::chrono::steady_clock::time_point last_arrival_;  // of any received byte
  std::mutex send_lock_;
  std::mutex start_lock_;
  // Receive side, touched only by the receive thread.
  std::string frame_;
  bool resync_ = false;
};

}  // namespace velquist::xbvc

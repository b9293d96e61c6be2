#pragma once
// The USB serial transport: a reader and a writer thread per open connection, meeting the callers
// only through two bounded line queues (the receive queue is bounded by memory, see ReceiveQueue) and the
// connection's run flag.
#include "comms/commscommon.h"
#include "comms/serial/serial_connection.h"
#include "util/sync.h"

#include <memory>
#include <mutex>
#include <thread>

namespace velquist {

// Every wait of the transport, in seconds; the defaults of CommsTimings are this transport's.
struct SerialCommsTimings : CommsTimings {
  double QUEUE_FULL_TIMEOUT = 1.0;  // how long write_message waits for room in the send queue
  double WRITER_WAIT = 1.0;         // how long the writer waits for a line before checking its flag
  double WORKER_ERROR_PAUSE = 0.5;  // pause of a failed reader or writer before it ends
};

class SerialComms : public Comms {
 public:
  // The send queue's bound, in lines; the receive queue is bounded by memory (RX_QUEUE_BYTES).
  static constexpr std::size_t RX_TX_QUEUE_SIZE = 5;

  explicit SerialComms(std::optional<std::string> device = std::nullopt,
                       std::shared_ptr<SerialConnection> connection = nullptr, SerialCommsTimings timings = {});
  ~SerialComms() override;

  std::vector<std::string> get_available_devices() override;
  bool isOpen() const override;
  void open() override;
  void close() override;
  std::string open_failure() const override;
  std::optional<std::string> read_message() override;
  void write_message(const std::string& text) override;
  bool is_wireless() const override { return false; }
  // The system lists every serial port; a device it does not list is none (or a port kept out on purpose).
  bool opens_unlisted_devices() const override { return false; }
  std::size_t lines_waiting() const override;

 private:
  using LineQueue = BlockingQueue<std::string>;
  struct Link {
    explicit Link(std::shared_ptr<std::atomic<std::size_t>> dropped) : rx("SerialComms", std::move(dropped)) {}
    ThreadEvent run;
    ReceiveQueue rx;
    LineQueue tx{RX_TX_QUEUE_SIZE};
  };

  std::shared_ptr<Link> current_link() const;
  void connection_process_message_reader(std::shared_ptr<Link> link);
  void connection_process_message_writer(std::shared_ptr<Link> link);
  void stop_connection_process();

  std::shared_ptr<SerialConnection> connection_;
  SerialCommsTimings serial_timings_;
  std::mutex open_close_mutex_;  // open and close never overlap
  mutable std::mutex link_mutex_;
  std::shared_ptr<Link> link_;  // no value before the first open
  std::string open_failure_;    // under link_mutex_
  std::thread reader_;
  std::thread writer_;
};

}  // namespace velquist

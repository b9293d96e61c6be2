#pragma once
// The Wi-Fi transport: each connection runs on three threads of its own (a manager that connects and
// supervises, a reader and a writer) and meets the client only through its queues (the receive queue is
// bounded by memory, see ReceiveQueue).
#include "comms/commscommon.h"
#include "comms/socket/socket_connection.h"
#include "util/sync.h"

#include <memory>
#include <mutex>
#include <thread>

namespace velquist {

// Every wait of the transport, in seconds; the defaults of CommsTimings are this transport's.
struct SocketCommTimings : CommsTimings {
  double QUEUE_FULL_TIMEOUT = 1.0;    // how long write_message waits for room in the send queue
  double KEEP_ALIVE_TIMEOUT_S = 4;    // the manager's wait for a command
  double WRITER_WAIT = 1.0;           // how long the writer waits for a line before checking its flag
  double WORKER_ERROR_PAUSE = 0.5;    // pause of a failed reader or writer before it ends
};

class SocketComm : public Comms {
 public:
  static constexpr std::size_t TX_QUEUE_SIZE = 5;
  static constexpr const char* COMMAND_CLOSE = "CLOSE";
  static constexpr const char* COMMAND_KEEP_ALIVE = "PING";

  explicit SocketComm(std::shared_ptr<SocketConnection> connection = nullptr,
                      std::optional<std::string> device = std::nullopt, SocketCommTimings timings = {});
  ~SocketComm() override;

  // Discovery: the addresses named by the first beacon heard, or none.
  std::vector<std::string> get_available_devices() override;
  // True from open() until the connection's manager thread has ended.
  bool isOpen() const override;
  // Starts a connection to device() on a new manager thread. A connection still running is closed
  // first, and its threads have ended before the new one starts, so they can never touch the new socket.
  void open() override;
  void close() override;
  // Wakes the manager, which so notices promptly that its reader or writer has stopped.
  void keep_alive() override;
  std::optional<std::string> read_message() override;
  void write_message(const std::string& text) override;
  bool is_wireless() const override { return true; }
  std::size_t lines_waiting() const override;

 private:
  struct Connection;
  std::shared_ptr<Connection> current() const;
  void connection_process(std::shared_ptr<Connection> c);
  void connection_process_message_reader(std::shared_ptr<Connection> c);
  void connection_thread_message_writer(std::shared_ptr<Connection> c);
  void end_previous_connection();

  std::shared_ptr<SocketConnection> connection_;
  SocketCommTimings socket_timings_;
  std::mutex open_close_mutex_;  // open and close never overlap
  mutable std::mutex current_mutex_;
  std::shared_ptr<Connection> current_;
  std::thread manager_;
};

}  // namespace velquist

/*
 * Runs each connection on its own manager thread, which connects, starts a reader and a writer,
 * and then waits for commands until the run flag is cleared. Received lines go from the reader
 * through rx to read_message; lines to send go from write_message through tx to the writer.
 * However a connection ends, the manager clears run, closes the socket, joins both workers and
 * only then sets ended. manager_ is used only under open_close_mutex_, and current_ only under
 * current_mutex_.
 */
#include "comms/socket/socket_comms.h"

#include "util/log.h"
#include "util/threadutil.h"

#include <cxxabi.h>

#include <cstdlib>
#include <typeinfo>

namespace velquist {

namespace {

// The exception's class name without namespaces, for log lines.
std::string socket_type_name(const std::exception& e) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
  // Copied before the free below; when demangling fails, the mangled name is used instead.
  std::string name = (status == 0 && demangled) ? demangled : typeid(e).name();
  std::free(demangled);
  // For example, "velquist::SocketTimeoutError" has its last "::" at 8, so the text from 10 on is
  // kept: "SocketTimeoutError".
  auto pos = name.rfind("::");
  return pos == std::string::npos ? name : name.substr(pos + 2);
}

}  // namespace

// One connection: its queues, its run flag (set while reader and writer run) and the sign that its
// manager has ended. Each open() makes a new one, so lines of an earlier connection are never carried over.
struct SocketComm::Connection {
  std::string address;
  ThreadEvent run;
  ThreadEvent ended;
  ReceiveQueue rx;
  BlockingQueue<std::string> tx{TX_QUEUE_SIZE};
  // Having no limit, it takes a command without waiting for room, even while the manager is still
  // connecting and takes none.
  BlockingQueue<std::string> commands;  // unbounded

  Connection(std::string addr, std::shared_ptr<std::atomic<std::size_t>> dropped)
      : address(std::move(addr)), rx("SocketComm", std::move(dropped)) {}
  // Tells the manager that its reader or writer stopped.
  void wake() { commands.put(COMMAND_KEEP_ALIVE); }
};

SocketComm::SocketComm(std::shared_ptr<SocketConnection> connection, std::optional<std::string> device,
                       SocketCommTimings timings)
    : Comms(std::move(device), timings),
      connection_(connection ? std::move(connection) : std::make_shared<SocketConnection>()),
      socket_timings_(timings) {}

SocketComm::~SocketComm() {
  // close() locks open_close_mutex_ itself, so it must run before the lock below. It may give up
  // with the manager still running; the unlimited join that follows is needed because destroying a
  // joinable std::thread terminates the program.
  close();
  std::lock_guard oc(open_close_mutex_);
  end_previous_connection();
}

std::shared_ptr<SocketComm::Connection> SocketComm::current() const {
  // The returned copy keeps the Connection alive for the caller even if open() replaces current_
  // meanwhile.
  std::lock_guard lock(current_mutex_);
  return current_;
}

std::vector<std::string> SocketComm::get_available_devices() { return connection_->get_available_devices(); }

bool SocketComm::isOpen() const {
  auto c = current();
  return c && !c->ended.is_set();
}

// The caller must hold open_close_mutex_.
void SocketComm::end_previous_connection() {
  if (!manager_.joinable()) return;
  if (auto c = current(); c && !c->ended.is_set()) {
    vlog::debug("SocketComm: waiting for the previous connection to end");
    c->run.clear();
    // Clearing run is not enough: a manager still connecting sets it again afterwards, and then
    // finds this command in its queue.
    c->commands.put(COMMAND_CLOSE);
    connection_->close();  // ends a receive in progress at once
  }
  manager_.join();
}

// Returns before the socket is connected. A failed connect is only logged by the manager, and
// callers see it as isOpen() turning false.
void SocketComm::open() {
  std::lock_guard oc(open_close_mutex_);
  const std::string address = device().value_or("");
  // All connections share the one SocketConnection: the previous manager, reader and writer must be
  // gone before a new socket exists, or an old manager could close the new one.
  end_previous_connection();
  auto c = std::make_shared<Connection>(address, dropped_lines_counter());
  {
    std::lock_guard lock(current_mutex_);
    current_ = c;
  }
  manager_ = std::thread([this, c] { connection_process(c); });
}

void SocketComm::close() {
  std::lock_guard oc(open_close_mutex_);
  vlog::debug("SocketComm: close()");
  auto c = current();
  if (!c || !manager_.joinable()) return;
  if (!c->ended.is_set()) {
    c->commands.put(COMMAND_CLOSE);
    // The wait is bounded, so a manager that is slow to finish cannot hold the caller
    // indefinitely.
    if (!c->ended.wait(2 * timings().DEFAULT_TIMEOUT)) {
      vlog::debug("SocketComm: Timeout joining connection process");
      return;  // the next open() or the destructor joins it
    }
  }
  manager_.join();
}

void SocketComm::keep_alive() {
  if (auto c = current(); c && !c->ended.is_set()) c->commands.put(COMMAND_KEEP_ALIVE);
}

std::size_t SocketComm::lines_waiting() const {
  auto c = current();
  return c ? c->rx.queued_lines() : 0;
}

std::optional<std::string> SocketComm::read_message() {
  auto c = current();
  // Once the connection has ended this throws even if rx still holds lines.
  if (!c || c->ended.is_set()) throw PortNotOpenException(std::string(PORT_CLOSED));
  return c->rx.get(timings().DEFAULT_TIMEOUT);
}

void SocketComm::write_message(const std::string& text) {
  auto c = current();
  if (!c || c->ended.is_set()) throw PortNotOpenException(std::string(PORT_CLOSED));
  // Success means queued, not sent: a later send error shows only in the log and in the connection
  // ending.
  if (!c->tx.put(text, socket_timings_.QUEUE_FULL_TIMEOUT)) throw CommsErrorException(std::string("Send queue full"));
}

void SocketComm::connection_process(std::shared_ptr<Connection> c) {
  vlog::info("SocketComm: connection process starting");
  // Declared outside the try, so a reader already started is still joined if starting the writer
  // throws.
  std::thread reader;
  std::thread writer;
  try {
    connection_->open(c->address);
    connection_->flushInput();
    // Must be set before the workers start, since their loops test it first and would end at once.
    c->run.set();
    reader = std::thread([this, c] { connection_process_message_reader(c); });
    writer = std::thread([this, c] { connection_thread_message_writer(c); });
    vlog::info("SocketComm: Connected to {}", c->address);
    while (c->run.is_set()) {
      // A time-out or a keep-alive command changes nothing by itself; either just leads back to
      // the test of run.
      auto command = c->commands.get(socket_timings_.KEEP_ALIVE_TIMEOUT_S);
      if (!command) {
        vlog::debug("SocketComm: keep alive timeout");
      } else if (*command == COMMAND_CLOSE) {
        vlog::debug("SocketComm: connection thread: got close command");
        c->run.clear();
      }
    }
    vlog::debug("SocketComm: connection worker exiting");
  } catch (const SocketTimeoutError&) {
    // SocketTimeoutError is also a SocketError, so its handler has to come first.
    vlog::warning("SocketComm: got timeout connecting to {}", c->address);
  } catch (const SocketError& e) {
    vlog::warning("SocketComm: got exception connecting to {}", c->address);
    vlog::warning("SocketComm: socket error setting up connection thread: {} {}", socket_type_name(e), e.what());
  } catch (const std::exception& e) {
    vlog::error("SocketComm: Exception setting up connection thread: {} {}", socket_type_name(e), e.what());
  }
  // Cleared before the close, so the workers take the failing socket calls as a normal end and
  // report no error.
  c->run.clear();
  connection_->close();  // wakes the reader at once instead of after its receive time-out
  if (reader.joinable()) reader.join();
  // An idle writer is not woken by the close; it ends when its wait on tx runs out, after up to
  // WRITER_WAIT.
  if (writer.joinable()) writer.join();
  try {
    connection_->close();
  } catch (const std::exception& e) {
    vlog::error("SocketComm: Exception closing connection worker connection: {}", e.what());
  }
  vlog::debug("SocketComm: connection worker exited");
  // Set after both joins, so whoever sees it knows that no worker of this connection uses the
  // socket any more.
  c->ended.set();
  safe_thread_exit();
}

void SocketComm::connection_process_message_reader(std::shared_ptr<Connection> c) {
  try {
    while (c->run.is_set()) {
      auto line = connection_->read_line(c->run);
      if (line && !line->empty()) c->rx.offer(std::move(*line));
    }
  } catch (const std::exception& e) {
    if (c->run.is_set()) {  // not when the manager is closing the connection
      vlog::error("SocketComm: Exception in connection_process_message_reader");
      vlog::debug("SocketComm: reader error: {} {}", socket_type_name(e), e.what());
      // Cleared before the wake: the other way round, the manager could test run too early and
      // wait again for up to KEEP_ALIVE_TIMEOUT_S.
      c->run.clear();
      c->wake();
      std::this_thread::sleep_for(to_duration(socket_timings_.WORKER_ERROR_PAUSE));
    }
  }
  connection_->report_rest();
  vlog::debug("SocketComm: connection process message reader exited");
  safe_thread_exit();
}

void SocketComm::connection_thread_message_writer(std::shared_ptr<Connection> c) {
  try {
    while (c->run.is_set()) {
      // The limited wait lets the loop test run even when nothing is sent. Lines still in tx when
      // run is cleared are not sent.
      auto line = c->tx.get(socket_timings_.WRITER_WAIT);
      if (!line) continue;
      vlog::debug("SocketComm: writing message {}", vlog::mask_credentials(*line));
      connection_->write(*line);
    }
  } catch (const std::exception& e) {
    // If the reader failed first, run is already cleared and the writer ends without a second
    // error.
    if (c->run.is_set()) {
      vlog::error("SocketComm: Exception in connection_thread_message_writer {}", e.what());
      c->run.clear();
      c->wake();
      std::this_thread::sleep_for(to_duration(socket_timings_.WORKER_ERROR_PAUSE));
    }
  }
  vlog::debug("SocketComm: connection thread message writer exited");
  safe_thread_exit();
}

}  // namespace velquist

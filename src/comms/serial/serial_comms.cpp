/*
 * Runs a serial port on two threads so that callers trade text lines through queues and do not
 * touch the port. Each successful open builds a fresh Link, holding the run flag and both queues,
 * which the two workers and current callers share. A worker that fails only clears the flag; its
 * thread and the descriptor remain until the next open or close tidies them up. One mutex
 * serializes open and close, while link_mutex_ is held just long enough to copy or set link_ and
 * open_failure_.
 */
#include "comms/serial/serial_comms.h"

#include "util/log.h"
#include "util/threadutil.h"

namespace velquist {

SerialComms::SerialComms(std::optional<std::string> device, std::shared_ptr<SerialConnection> connection,
                         SerialCommsTimings timings)
    : Comms(std::move(device), timings),
      connection_(connection ? std::move(connection) : std::make_shared<SerialConnection>()),
      serial_timings_(timings) {}

// The workers use this object through a plain pointer, so they must be joined before its members
// go.
SerialComms::~SerialComms() { close(); }

std::vector<std::string> SerialComms::get_available_devices() { return connection_->get_available_devices(); }

// Returns a shared copy, so a caller can wait on a queue without the mutex while a later open
// replaces link_.
std::shared_ptr<SerialComms::Link> SerialComms::current_link() const {
  std::lock_guard lock(link_mutex_);
  return link_;
}

std::string SerialComms::open_failure() const {
  std::lock_guard lock(link_mutex_);
  return open_failure_;
}

bool SerialComms::isOpen() const {
  auto link = current_link();
  return link && link->run.is_set();
}

void SerialComms::open() {
  std::lock_guard oc(open_close_mutex_);
  auto dev = device().value_or("");
  vlog::debug("SerialComms: Opening connection {}", dev);
  // Threads of an earlier connection that ended by themselves are joined before new ones start.
  stop_connection_process();
  vlog::info("SerialComms: Starting connection process: {}", dev);
  auto failed = [this](std::string why) {
    std::lock_guard lock(link_mutex_);
    open_failure_ = std::move(why);
  };
  failed({});
  try {
    connection_->open(dev);
  } catch (const PortNotOpenException& e) {
    // The caller learns of it through isOpen() and open_failure().
    const auto& cause = e.get_cause();
    failed(cause && !cause->text.empty() ? cause->text : std::string(e.what()));
    vlog::debug("SerialComms: could not open {}: {}", dev, e.what());
    return;
  }
  // Flushing comes before the reader starts because flushInput also resets the line buffer, which
  // belongs to the reading thread.
  try {
    connection_->flushInput();
    connection_->flushOutput();
  } catch (const std::exception& e) {
    vlog::warning("SerialComms: could not flush {}: {}", dev, e.what());
    failed("Cannot use " + dev + ": " + e.what());
    connection_->close();
    return;
  }
  auto link = std::make_shared<Link>(dropped_lines_counter());
  // Must be set before the threads start, or their loops would end at the first check.
  link->run.set();
  {
    std::lock_guard lock(link_mutex_);
    link_ = link;
  }
  reader_ = std::thread([this, link] { connection_process_message_reader(link); });
  writer_ = std::thread([this, link] { connection_process_message_writer(link); });
}

void SerialComms::connection_process_message_reader(std::shared_ptr<Link> link) {
  vlog::debug("SerialComms: connection_process_message_reader starting");
  try {
    while (link->run.is_set()) {
      std::string line = connection_->read_line();
      // A time-out and a blank line both read as "", so blank lines never reach callers.
      if (line.empty()) continue;
      link->rx.offer(std::move(line));
    }
  } catch (const std::exception& e) {
    vlog::error("SerialComms: Exception in connection_process_message_reader");
    vlog::debug("SerialComms: reader error: {}", e.what());
    // The send queue stays open here, so an idle writer notices only when its wait ends, up to
    // WRITER_WAIT (1.0 s by default) later.
    link->run.clear();
    std::this_thread::sleep_for(to_duration(serial_timings_.WORKER_ERROR_PAUSE));
  }
  connection_->report_rest();
  vlog::debug("SerialComms: connection_process_message_reader exiting");
  safe_thread_exit();
}

void SerialComms::connection_process_message_writer(std::shared_ptr<Link> link) {
  vlog::debug("SerialComms: connection_process_message_writer starting");
  auto failed = [&](const std::exception& e) {
    vlog::error("SerialComms: Exception in connection_process_message_writer {}", e.what());
    link->run.clear();
    std::this_thread::sleep_for(to_duration(serial_timings_.WORKER_ERROR_PAUSE));
  };
  try {
    while (link->run.is_set()) {
      auto line = link->tx.get(serial_timings_.WRITER_WAIT);
      if (line) connection_->write(*line);
    }
  } catch (const PortNotOpenException& e) {
    // A stop woke a write waiting for the port; a port that went away is a failure.
    if (link->run.is_set()) failed(e);
  } catch (const std::exception& e) {
    // A write time-out also lands here, so one stalled line ends the connection.
    failed(e);
  }
  vlog::debug("SerialComms: connection_process_message_writer exiting");
  safe_thread_exit();
}

// Still counts the lines of a link that has ended, although read_message then throws.
std::size_t SerialComms::lines_waiting() const {
  auto link = current_link();
  return link ? link->rx.queued_lines() : 0;
}

std::optional<std::string> SerialComms::read_message() {
  auto link = current_link();
  if (!link || !link->run.is_set()) throw PortNotOpenException(std::string(PORT_CLOSED));
  return link->rx.get(timings().DEFAULT_TIMEOUT);
}

// Returning means queued, not sent. With the writer busy on one line, five more fit and the next
// waits up to QUEUE_FULL_TIMEOUT.
void SerialComms::write_message(const std::string& text) {
  auto link = current_link();
  if (!link || !link->run.is_set()) throw PortNotOpenException(std::string(PORT_CLOSED));
  if (!link->tx.put(text, serial_timings_.QUEUE_FULL_TIMEOUT)) {
    // A refused put means a full queue or a stop; the flag tells which, as a stop clears it before
    // closing the queue.
    if (!link->run.is_set()) throw PortNotOpenException(std::string(PORT_CLOSED));
    throw CommsErrorException(std::string("Send queue full"));
  }
}

// Callers hold open_close_mutex_.
void SerialComms::stop_connection_process() {
  // Also after a reader or writer failure (run flag already cleared): the threads are joined and the
  // port closed, so a later open never meets a stale thread or descriptor.
  if (!reader_.joinable() && !writer_.joinable() && !connection_->isOpen()) return;
  vlog::debug("SerialComms: closing connection process");
  try {
    // Both threads and any caller waiting on a queue wake at once instead of at their time-outs.
    if (auto link = current_link()) {
      link->run.clear();
      link->tx.close();
      link->rx.close();
    }
    // Follows the cleared flag: interrupted reads return "" at once, so a reader still seeing it
    // set would spin, and the writer would report a failure.
    connection_->interrupt();
    vlog::debug("SerialComms: waiting for reader thread to join");
    if (reader_.joinable()) reader_.join();
    vlog::debug("SerialComms: waiting for writer thread to join");
    if (writer_.joinable()) writer_.join();
    // Closed only after both joins, since a worker may still be using the descriptor number, which
    // the system can hand out again.
    connection_->close();
    vlog::debug("SerialComms: connection process joined");
  } catch (const std::exception& e) {
    vlog::error("SerialComms: Timeout joining connection process");
    vlog::debug("SerialComms: close error: {}", e.what());
  }
}

void SerialComms::close() {
  std::lock_guard oc(open_close_mutex_);
  vlog::debug("SerialComms: comms.close()");
  stop_connection_process();
}

}  // namespace velquist

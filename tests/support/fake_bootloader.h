#pragma once
// A simulated STM32 bootloader speaking the bootloader's framed message protocol: frames are COBS-stuffed
// and ended by 0x00, integers are base-128 with the least significant group first, every command id is
// even and its reply is the id one higher. It keeps the flashed words by address and answers a verify
// from what it holds. Behaviour per command can be scripted: no answer, a late answer, an error, or a
// command lost on its way (never written, never answered).
//
// FakeBootloader only turns received bytes into replies, so it serves both the pseudo-terminal front end
// (FakeBootloaderPty) and the in-memory endpoint (FakeBootloaderLink).
#include "support/due_queue.h"
#include "f4_loader/xbvc.h"
#include "support/fake_logger.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velquist::test {

namespace bootloader_wire {
inline constexpr std::uint32_t FLASH = 0, FLASH_REPLY = 1, VERIFY = 2, VERIFY_REPLY = 3, RUN = 4, RUN_REPLY = 5,
                               PING = 6, PING_REPLY = 7, GET_VERSION = 8, GET_VERSION_REPLY = 9;
// The wire form of a message: id and fields as base-128 integers, stuffed, ended by 0x00.
std::string frame(std::uint32_t id, const std::vector<std::uint32_t>& fields);
}  // namespace bootloader_wire

// How the bootloader answers one command.
struct BootloaderAnswer {
  bool send = true;         // false: no answer at all
  std::uint32_t error = 0;  // the reply's error field, where it has one
  double delay = 0;         // seconds before the answer leaves
  bool lost = false;        // the command never arrived: nothing is written or recorded, nothing answered

  static BootloaderAnswer late(double seconds) { return {true, 0, seconds, false}; }
  static BootloaderAnswer lost_command() { return {false, 0, 0, true}; }
};

// One flash command as received.
struct ReceivedFlash {
  std::uint32_t offset = 0;
  std::uint32_t data_len = 0;
  std::array<std::uint32_t, 64> data{};
};

class FakeBootloader : public PtyByteHandler {
 public:
  // Decides the answer to the nth (from 0) command of its id.
  using AnswerRule = std::function<BootloaderAnswer(int nth)>;

  std::vector<FakeOutput> feed(std::string_view bytes) override;

  void set_answer(std::uint32_t command_id, AnswerRule rule);
  // A script of the commands of that id, by their number on the wire from 0 (lost ones included): the
  // listed ones get their answer, every other one its usual answer (or the rule's).
  void set_script(std::uint32_t command_id, std::map<int, BootloaderAnswer> script);
  void set_silent(bool silent);  // answers nothing at all
  // The version it reports; none: a bootloader that predates the version query (it does not answer).
  void set_version(std::optional<std::array<std::uint32_t, 3>> version);
  // The image a verify compares with; without one a verify passes when any word was flashed.
  void set_expected_image(std::map<std::uint32_t, std::uint32_t> words);

  std::map<std::uint32_t, std::uint32_t> flash() const;  // the words held, by address
  std::vector<ReceivedFlash> flash_commands() const;
  std::vector<std::uint32_t> received_ids() const;     // every decoded command id, in order (lost ones not)
  std::string received_bytes() const;                  // every byte received, flushes included
  int count(std::uint32_t command_id) const;           // commands of that id on the wire, lost ones included
  int lost(std::uint32_t command_id) const;
  int dropped_frames() const;                          // frames that did not decode
  bool started() const;                                // a run command was answered with 0

 private:
  std::vector<FakeOutput> handle(const std::string& envelope);

  mutable std::mutex mutex_;
  std::string frame_;
  std::string received_bytes_;
  std::map<std::uint32_t, AnswerRule> rules_;
  std::map<std::uint32_t, std::map<int, BootloaderAnswer>> scripts_;  // entries win over the rule
  bool silent_ = false;
  std::optional<std::array<std::uint32_t, 3>> version_ = std::array<std::uint32_t, 3>{1, 2, 3};
  std::optional<std::map<std::uint32_t, std::uint32_t>> expected_;
  std::map<std::uint32_t, std::uint32_t> flash_;
  std::vector<ReceivedFlash> flash_commands_;
  std::vector<std::uint32_t> received_ids_;
  std::map<std::uint32_t, int> counts_;
  std::map<std::uint32_t, int> lost_;
  int dropped_ = 0;
  bool started_ = false;
};

class FakeBootloaderPty {
 public:
  FakeBootloaderPty() : pty_(bootloader_) {}
  const std::string& path() const { return pty_.path(); }
  FakeBootloader& bootloader() { return bootloader_; }
  void send_raw(std::string bytes, double delay = 0) { pty_.send_raw(std::move(bytes), delay); }

 private:
  FakeBootloader bootloader_;
  PtyFrontEnd pty_;
};

// A logger that goes into its bootloader on its own port, as a real one does: it answers as the logger until
// it receives the reset into the bootloader ({"sysReset": {"loader": 1, ...}}), then as the bootloader, and as
// the logger again once the bootloader has started the new firmware (a run command answered with 0).
class LoggerThenBootloader : public PtyByteHandler {
 public:
  // Both must outlive it.
  LoggerThenBootloader(FakeLogger& logger, FakeBootloader& bootloader) : logger_(logger), bootloader_(bootloader) {}
  std::vector<FakeOutput> feed(std::string_view bytes) override;
  std::vector<FakeOutput> due(std::chrono::steady_clock::time_point now) override;
  bool in_bootloader() const;
  int resets_into_bootloader() const;

 private:
  FakeLogger& logger_;
  FakeBootloader& bootloader_;
  mutable std::mutex mutex_;
  std::string line_;  // the logger's line received so far
  bool in_bootloader_ = false;
  int resets_ = 0;
  int runs_before_ = 0;  // run commands the bootloader had had when the logger last went into it
};

// That logger on a pseudo-terminal.
class FakeLoggerWithBootloaderPty {
 public:
  explicit FakeLoggerWithBootloaderPty(FakeLogger logger = FakeLogger()) : logger_(std::move(logger)), pty_(switch_) {}
  const std::string& path() const { return pty_.path(); }
  FakeLogger& logger() { return logger_; }
  FakeBootloader& bootloader() { return bootloader_; }
  bool in_bootloader() const { return switch_.in_bootloader(); }
  int resets_into_bootloader() const { return switch_.resets_into_bootloader(); }

 private:
  FakeLogger logger_;
  FakeBootloader bootloader_;
  LoggerThenBootloader switch_{logger_, bootloader_};
  PtyFrontEnd pty_;  // last: it stops serving before the others go
};

// An endpoint whose channel is the fake bootloader itself, in memory: what the endpoint writes is fed
// to it, and its answers are read back when due.
class FakeBootloaderLink : public xbvc::XBVCEdgePoint {
 public:
  FakeBootloaderLink(FakeBootloader& bootloader, int timeout_ms) : XBVCEdgePoint(timeout_ms), bootloader_(bootloader) {}
  ~FakeBootloaderLink() override { stop(); }
  void connect() override;
  void disconnect() override;
  // Bytes handed to the endpoint as if the bootloader had sent them.
  void inject(std::string bytes, double delay = 0);
  std::string written() const;  // every byte the endpoint wrote

 protected:
  std::string _read(std::size_t n) override;
  void _write(std::string_view bytes) override;

 private:
  FakeBootloader& bootloader_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  DueQueue pending_;
  std::string written_;
};

}  // namespace velquist::test

#pragma once
// Crash reports: unexpected errors go to a Sentry-compatible service when, and only while, the file
// sentry.cfg in the working folder exists; its content (trailing white space removed) is the project's
// address. At most one report a second: a report within RATE_LIMIT_DELAY of the previous one (or of
// start-up) is dropped with a log line. The calls never throw and can be made from any thread.
#include "sentry/crash_report_client.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace velquist {

inline constexpr double RATE_LIMIT_DELAY = 1.0;
inline constexpr const char* kSentryConfigFile = "sentry.cfg";

// "Type: message" of an error, with a line for every error nested in it.
std::string exception_text(std::exception_ptr error);
std::string exception_text(const std::exception& error);

class SentryHandler {
 public:
  using Clock = std::function<double()>;  // seconds
  // The stack where an error was raised, empty when unknown. Called on the thread that reports the
  // error, which is the thread that raised it. The program installs one that reads what its raises
  // recorded; without one, reports carry no stack.
  using StackLookup = std::function<CrashStack(std::exception_ptr)>;

  // The time of the last report starts at construction, so nothing is sent in the first second.
  explicit SentryHandler(Clock clock = {}, double rate_limit_delay = RATE_LIMIT_DELAY);
  ~SentryHandler();

  // Creates the client when the file exists and holds a valid address; answers whether it did.
  bool init(const std::string& version, const std::filesystem::path& config_file = kSentryConfigFile,
            CrashReportTimings timings = {});
  // Reports the error being handled (std::current_exception()) or, outside a handler, the info text,
  // with info attached. Answers true when a client exists, false (silently) when none does.
  bool handle(const std::optional<std::string>& info = std::nullopt);
  bool handle(std::exception_ptr error, const std::optional<std::string>& info, const CrashStack& stack = {});
  // Reports "prefix: <error text>" as a message, under the same rate limit; the report carries the error
  // as its exception as well, with the stack where it was raised when the lookup knows it.
  bool handle_exception(std::string_view prefix, std::exception_ptr error);
  bool handle_exception(std::string_view prefix, const std::exception& error);

  void set_stack_lookup(StackLookup lookup);

  bool has_client() const;
  // Waits until queued reports are out (tests, shutdown); true when none is left.
  bool flush(double timeout_seconds);
  // Sends what is queued (bounded) and removes the client.
  void shutdown();

 private:
  // Takes the rate limit; true when a report may go out now.
  bool take_slot();
  bool handle_message(std::string_view prefix, const std::string& error_text);
  bool config_present() const;

  Clock clock_;
  double rate_limit_delay_;
  mutable std::mutex mutex_;
  double last_exception_time_;
  std::filesystem::path config_file_;
  std::unique_ptr<CrashReportClient> client_;
  StackLookup stack_lookup_;
};

// The process-wide reporter.
bool sentry_init(const std::string& version, const std::filesystem::path& config_file = kSentryConfigFile);
bool sentry_handle(const std::optional<std::string>& info = std::nullopt);
// The same, with the stack where the error was raised.
bool sentry_handle(const std::optional<std::string>& info, const CrashStack& stack);
bool sentry_handle_exception(std::string_view prefix, std::exception_ptr error);
bool sentry_handle_exception(std::string_view prefix, const std::exception& error);
void sentry_set_stack_lookup(SentryHandler::StackLookup lookup);
void sentry_shutdown();

}  // namespace velquist

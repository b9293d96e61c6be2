#pragma once
// A small client of a Sentry-compatible crash-report service: it posts the standard event envelope
// over HTTP(S) from a worker thread of its own, so reporting never blocks the failing thread. The
// project address (DSN) holds the access key: it is sent only to the service, in the auth header, and
// never written to a log line.
#include "util/json.h"
#include "util/sync.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velquist {

// "{scheme}://{public_key}[:{secret}]@{host}[:{port}][/{path}]/{project_id}"
struct SentryDsn {
  std::string scheme;
  std::string public_key;
  std::string host;
  int port = -1;
  std::string path_prefix;  // "" or "/path"
  std::string project_id;

  // No value for a text that is no such address.
  static std::optional<SentryDsn> parse(std::string_view text);
  // "{scheme}://{host}[:{port}]{path_prefix}/api/{project_id}/envelope/"
  std::string envelope_url() const;
  std::string auth_header(std::string_view client) const;
};

// One frame of the stack where an error was raised.
struct CrashFrame {
  std::string function;  // empty when unknown
  std::string file;      // empty when unknown
  int line = 0;          // 0 when unknown
  std::uintptr_t address = 0;
  bool operator==(const CrashFrame&) const = default;
};
// Innermost frame (where the error was raised) first.
using CrashStack = std::vector<CrashFrame>;

struct CrashReportTimings {
  double request_timeout = 10.0;   // one HTTP exchange
  double shutdown_flush = 2.0;     // how long shutdown waits for queued reports
};

class CrashReportClient {
 public:
  CrashReportClient(SentryDsn dsn, std::string release, CrashReportTimings timings = {});
  // Sends what is queued for at most shutdown_flush seconds, then joins the worker.
  ~CrashReportClient();
  CrashReportClient(const CrashReportClient&) = delete;
  CrashReportClient& operator=(const CrashReportClient&) = delete;

  // Queue an event and answer its id, the reference under which the service files it.
  // With a stack, the exception carries it as its stack trace (outermost frame first, as the service reads it).
  std::string capture_exception(const std::string& type, const std::string& value,
                                const std::optional<std::string>& info = std::nullopt, const CrashStack& stack = {});
  // With `raised`, the event carries that error as its exception too (type, value and, when known, the
  // stack where it was raised), so a message from a worker thread shows where its error came from.
  struct Raised {
    std::string type;
    std::string value;
    CrashStack stack;
  };
  std::string capture_message(const std::string& message, const std::optional<Raised>& raised = std::nullopt);

  // Waits until every queued report has been handed to the service (or failed); false on time-out.
  bool flush(double timeout_seconds);
  std::size_t sent_count() const { return sent_.load(); }
  std::size_t failed_count() const { return failed_.load(); }

  const std::string& release() const { return release_; }

  // The envelope for an event: envelope header, item header, event payload, one JSON object a line.
  static std::string make_envelope(const Json& event);

 private:
  struct Job {
    std::string event_id;
    std::string body;
  };
  std::string enqueue(Json event);
  Json base_event(const std::string& event_id, const char* level) const;
  void worker();
  void send(const Job& job);
  std::string without_secrets(std::string text) const;

  SentryDsn dsn_;
  std::string release_;
  CrashReportTimings timings_;
  BlockingQueue<Job> queue_;
  std::atomic<std::size_t> pending_{0};
  std::atomic<std::size_t> sent_{0};
  std::atomic<std::size_t> failed_{0};
  std::atomic<bool> stopping_{false};
  std::atomic<double> stop_deadline_{0};
  std::thread thread_;
};

}  // namespace velquist

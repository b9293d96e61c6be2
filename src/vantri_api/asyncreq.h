#pragma once
// The request layer of the cloud client: starts one asynchronous HTTP request from any thread and hands
// its outcome to the caller's handlers on the GUI thread, classified as success (2xx), redirect (3xx, never
// followed), failure (an error status, or a redirect without a redirect handler) or transport error. The
// exchange runs on the HTTP thread (util/http_client), so starting one never blocks; its reply is read
// (parsed) there too, and a large one is freed on a worker of its own once the handlers have run, so the
// GUI thread neither builds nor frees a large value. A request sends
// exactly its headers plus Host and Content-Length. One that carries an Authorization header goes only to
// the registered service's own https address (registration.h).
#include "util/http_client.h"
#include "util/json.h"
#include "vantri_api/http.h"

#include <QByteArray>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <variant>

class QIODevice;

namespace velquist::vantri {

// Seconds a request may go without any traffic before it is given up as a transport error (kind
// Timeout), so no caller waits for ever on a silent service.
inline constexpr double REQUEST_INACTIVITY_TIMEOUT = 30.0;
// Seconds a request may take in all, however it trickles: a transport error of kind Timeout after.
inline constexpr double REQUEST_DEADLINE = 120.0;
// A larger reply body ends the request as a transport error (kind Other).
inline constexpr std::int64_t MAX_REPLY_BODY = http::MAX_REPLY_BODY;
// A JSON reply of more values (strings, member names, numbers, literals, arrays, objects) ends the request
// as a transport error (kind Other) without being built: small values take many times their text once
// parsed (64 MiB of "[0,0,…]" would be 32 million values and over a gigabyte). Far above any reply of the
// service: a page of 100 whole logger configurations holds some 60,000.
inline constexpr std::size_t MAX_REPLY_VALUES = 1000000;

// A reply body that is not JSON, as it came.
struct RawBytes {
  std::string bytes;
};

// A request that got no HTTP answer.
struct TransportError {
  // Timeout: no traffic for the request's inactivity time-out, or no complete reply by its deadline;
  // Cancelled: the caller aborted it; Refused: not sent, as it would carry credentials elsewhere than to
  // the service's own https address.
  enum class Kind { ConnectionRefused, HostNotFound, Timeout, Cancelled, Refused, Other };
  Kind kind = Kind::Other;
  int code = 0;         // the network layer's error code
  std::string message;  // its text
};

// What the handlers receive: the parsed JSON of an "application/json" reply, the raw bytes of any other
// reply, or the transport error.
using VantriResult = std::variant<Json, RawBytes, TransportError>;

// The kind of a network layer's error code (QNetworkReply::NetworkError).
TransportError::Kind transport_error_kind(int network_error);

// What the handlers receive for a reply body: the parsed JSON of an "application/json" reply, else (and
// when it does not parse) the raw bytes; a transport error of kind Other for a JSON reply of more than
// MAX_REPLY_VALUES values, found in a pass that builds nothing. Runs on the HTTP thread for every reply,
// so the GUI thread never parses one.
VantriResult reply_result(const HttpHeaders& headers, const QByteArray& body);

// A refused connection or a failed host-name lookup: the service cannot be reached at all.
bool is_network_failure(const VantriResult& results);
// A short text for log lines: the whole reply as outside text (vlog::outside_text: credentials masked,
// control characters escaped), then cut to 300 characters. Linear in the reply's size, whatever it holds.
std::string describe(const VantriResult& results);

// The request context handed as the last argument to every handler of one request (operations keep
// values such as "updated_uri" in it).
using RequestContext = Json;

// The handle of a started request. Its reply fields are written on the GUI thread when the request ends
// and are meant to be read there, by the handlers.
struct VantriRequest {
  std::string method;
  std::string url;
  std::atomic<bool> finished{false};
  int status = 0;            // HTTP status, 0 for a transport error
  HttpHeaders reply_headers;  // names as the service sent them

  // Gives the request up: a request still running ends as a transport error of kind Cancelled. Any
  // thread; idempotent; nothing happens once it finished.
  void abort();

  // Set by the layer on the GUI thread.
  std::mutex abort_mutex;
  bool abort_requested = false;
  std::function<void()> abort_fn;
};
using RequestHandle = std::shared_ptr<VantriRequest>;

using ResultHandler = std::function<void(const RequestHandle&, const VantriResult&, RequestContext&)>;
using RedirectHandler = std::function<void(const RequestHandle&, const HttpHeaders&, RequestContext&)>;
using ProgressHandler = std::function<void(const RequestHandle&, std::int64_t current, std::int64_t total, RequestContext&)>;

struct RequestHandlers {
  ResultHandler on_success;
  ResultHandler on_failure;
  ResultHandler on_error;
  RedirectHandler on_redirect;
  ProgressHandler on_progress;
};

struct RequestOptions {
  // No traffic for this many seconds ends the request as a transport error of kind Timeout.
  double inactivity_timeout = REQUEST_INACTIVITY_TIMEOUT;
  // The whole request, from its start to the end of the reply, in seconds; 0: none.
  double deadline = REQUEST_DEADLINE;
  std::int64_t max_body = MAX_REPLY_BODY;
  // A streamed body (the PUT of a file) in place of the form body: called on the GUI thread when the
  // request starts; the layer owns the device and reads it as the transfer goes. Progress then counts the
  // bytes sent.
  std::function<std::unique_ptr<QIODevice>()> body_device;
};

// Encodes and starts one request; every given handler runs on the GUI thread with the handle, the outcome
// and the context. `body` is form-encoded (ignored for GET and DELETE); `params` are appended to the
// endpoint. Callable from any thread; returns at once.
RequestHandle make_request(const std::string& endpoint, const std::string& method, RequestHandlers handlers,
                           const std::optional<FormFields>& body = std::nullopt, const HttpHeaders& header = {},
                           RequestContext data = Json::object(), const std::optional<FormFields>& params = std::nullopt,
                           RequestOptions options = {});

// The caller's callbacks. error_type is "failure" for an error status, "error" for a transport error and
// "None" when the account reply carries no account.
using FailureCallback = std::function<void(const std::string& error_type, const VantriResult& results, const RequestContext& data)>;
using ProgressCallback = std::function<void(std::int64_t current, std::int64_t total, const RequestContext& data)>;
using RedirectCallback = std::function<void(const RequestHandle&, const HttpHeaders&, const RequestContext& data)>;

struct RequestCallbacks {
  FailureCallback failure_callback;
  ProgressCallback progress_callback;
  RedirectCallback redirect_callback;
};

// What every operation calls: the given success handler (may be empty) with the default handlers for
// failure, error, redirect and progress, which forward to the caller's callbacks.
RequestHandle make_request_custom_success(const std::string& endpoint, ResultHandler success_handler,
                                          const std::string& method, RequestCallbacks callbacks,
                                          RequestContext data = Json::object(),
                                          const std::optional<FormFields>& body = std::nullopt,
                                          const HttpHeaders& header = {},
                                          const std::optional<FormFields>& params = std::nullopt);

void report_conversion_failure(const std::string& problem, const FailureCallback& failure_callback,
                               const VantriResult& results, const RequestContext& data);

// Runs a record conversion of a success reply. A reply the conversion cannot read (not JSON, a required key
// missing) is logged and handed to the failure callback as "error", so the caller always hears back;
// the result is then no value.
template <typename Convert>
auto try_convert(Convert&& convert, const FailureCallback& failure_callback, const VantriResult& results,
                 const RequestContext& data) -> std::optional<decltype(convert(std::declval<const Json&>()))> {
  const Json* reply = std::get_if<Json>(&results);
  std::string problem = "reply is not JSON";
  if (reply) {
    try {
      return convert(*reply);
    } catch (const std::exception& e) {
      problem = e.what();
    }
  }
  report_conversion_failure(problem, failure_callback, results, data);
  return std::nullopt;
}

// The text form of `expand`: "True" or "False".
inline std::string expand_text(bool expand) { return expand ? "True" : "False"; }

}  // namespace velquist::vantri

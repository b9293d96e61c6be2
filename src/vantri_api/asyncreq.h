#pragma once
// The request layer of the cloud client: starts one asynchronous HTTP request from any thread and hands
// its outcome to the caller's handlers on the GUI thread, classified as success (2xx), redirect (3xx, never
// followed), failure (an error status) or transport error.
#include "util/json.h"
#include "vantri_api/http.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace velquist::vantri {

// A reply body that is not JSON, as it came.
struct RawBytes {
  std::string bytes;
};

// A request that got no HTTP answer.
struct TransportError {
  enum class Kind { ConnectionRefused, HostNotFound, Other };
  Kind kind = Kind::Other;
  int code = 0;         // the network layer's error code
  std::string message;  // its text
};

// What the handlers receive: the parsed JSON of an "application/json" reply, the raw bytes of any other
// reply, or the transport error.
using VantriResult = std::variant<Json, RawBytes, TransportError>;

// A refused connection or a failed host-name lookup: the service cannot be reached at all.
bool is_network_failure(const VantriResult& results);
// A short text for log lines (long bodies are cut).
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

// Encodes and starts one request; every given handler runs on the GUI thread with the handle, the outcome
// and the context. `body` is form-encoded (ignored for GET and DELETE); `params` are appended to the
// endpoint. Callable from any thread; returns at once.
RequestHandle make_request(const std::string& endpoint, const std::string& method, RequestHandlers handlers,
                           const std::optional<FormFields>& body = std::nullopt, const HttpHeaders& header = {},
                           RequestContext data = Json::object(), const std::optional<FormFields>& params = std::nullopt);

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
// missing) is logged and handed to the failure callback as "failure", so the caller always hears back;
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

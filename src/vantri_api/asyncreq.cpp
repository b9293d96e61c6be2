#include "vantri_api/asyncreq.h"

#include "util/gui_thread.h"
#include "util/http_client.h"
#include "util/json.h"
#include "util/log.h"
#include "util/ordered_worker.h"
#include "vantri_api/registration.h"

#include <QIODevice>
#include <QNetworkReply>

#include <algorithm>
#include <cctype>
#include <map>
#include <string_view>

namespace velquist::vantri {

namespace {

constexpr std::size_t kDescribeLimit = 300;

bool is_json_content_type(const std::string& content_type) {
  std::string media = content_type.substr(0, content_type.find(';'));
  media.erase(std::remove_if(media.begin(), media.end(), [](unsigned char c) { return std::isspace(c); }), media.end());
  std::transform(media.begin(), media.end(), media.begin(), [](unsigned char c) { return std::tolower(c); });
  return media == "application/json";
}

std::string too_many_values_text() {
  return "the reply holds more than " + std::to_string(MAX_REPLY_VALUES) + " values";
}

// Replies at least this large are freed off the GUI thread: freeing a value takes as long as building it.
constexpr qsizetype kReleaseOffGuiBytes = 64 * 1024;

// Where large replies are freed once their handlers have run.
OrderedWorker& reply_release_worker() {
  static OrderedWorker worker("cloud reply release");
  return worker;
}

// The transport error of a failed exchange, with the network layer's error code of the same meaning.
TransportError transport_error(const http::Reply& reply) {
  TransportError err;
  err.message = reply.error;
  switch (reply.failure) {
    case http::Failure::ConnectionRefused: err.code = QNetworkReply::ConnectionRefusedError; break;
    case http::Failure::HostNotFound: err.code = QNetworkReply::HostNotFoundError; break;
    case http::Failure::Timeout:
    case http::Failure::Deadline: err.code = QNetworkReply::TimeoutError; break;
    case http::Failure::Cancelled: err.code = QNetworkReply::OperationCanceledError; break;
    case http::Failure::Tls: err.code = QNetworkReply::SslHandshakeFailedError; break;
    case http::Failure::Closed: err.code = QNetworkReply::RemoteHostClosedError; break;
    case http::Failure::Protocol: err.code = QNetworkReply::ProtocolFailure; break;
    case http::Failure::TooLarge: err.code = QNetworkReply::UnknownContentError; break;
    case http::Failure::None:
    case http::Failure::Other: err.code = QNetworkReply::UnknownNetworkError; break;
  }
  err.kind = transport_error_kind(err.code);
  return err;
}

template <typename Fn, typename... Args>
void call_handler(const char* which, const Fn& fn, Args&&... args) {
  if (!fn) return;
  try {
    fn(std::forward<Args>(args)...);
  } catch (...) {
    vlog::log_exception(spdlog::level::err, std::string("VantriAPI: ") + which + " handler failed: ");
  }
}

struct PendingRequest {
  RequestHandle handle;
  RequestHandlers handlers;
  QByteArray body;
  HttpHeaders header;
  RequestContext data;
  RequestOptions options;
};

void clear_abort(VantriRequest& h) {
  std::lock_guard lock(h.abort_mutex);
  h.abort_fn = nullptr;
}

void finish_error(const std::shared_ptr<PendingRequest>& p, TransportError error) {
  auto& h = *p->handle;
  clear_abort(h);
  h.status = 0;
  h.finished = true;
  call_handler("error", p->handlers.on_error, p->handle, VantriResult{std::move(error)}, p->data);
}

// A finished exchange as the HTTP thread read it, for the handlers on the GUI thread.
struct ReadReply {
  std::optional<TransportError> error;  // the exchange failed, or its reply is refused unbuilt
  int status = 0;
  HttpHeaders headers;
  VantriResult results;  // the body as the handlers receive it; unread for a redirect with a redirect handler
  bool large = false;    // freed off the GUI thread
};

// On the HTTP thread: classifies the exchange and reads its body.
ReadReply read_reply(const std::shared_ptr<PendingRequest>& p, const http::Reply& reply) {
  ReadReply read;
  const auto& h = *p->handle;
  if (reply.failure != http::Failure::None) {
    TransportError err = transport_error(reply);
    if (reply.failure == http::Failure::Timeout) {
      err.message = "no answer within " + std::to_string(static_cast<int>(p->options.inactivity_timeout)) + " s";
    }
    if (reply.failure == http::Failure::Timeout || reply.failure == http::Failure::Deadline ||
        reply.failure == http::Failure::TooLarge) {
      vlog::warning("VantriAPI: {} {} given up: {}", h.method, vlog::outside_text(h.url), vlog::outside_text(err.message));
    }
    read.error = std::move(err);
    return read;
  }
  read.status = reply.status;
  read.headers = reply.headers;
  // A redirect that goes to its handler is not read.
  if (read.status >= 300 && read.status < 400 && p->handlers.on_redirect) return read;
  read.results = reply_result(read.headers, reply.body);
  if (auto* refused = std::get_if<TransportError>(&read.results)) {
    vlog::warning("VantriAPI: {} {} given up: {}", h.method, vlog::outside_text(h.url), refused->message);
    read.error = std::move(*refused);
    read.results = VantriResult{};
    return read;
  }
  read.large = reply.body.size() >= kReleaseOffGuiBytes;
  return read;
}

// On the GUI thread: hands the outcome to the handlers.
void finish(const std::shared_ptr<PendingRequest>& p, ReadReply& read) {
  auto& h = *p->handle;
  if (read.error) {
    finish_error(p, std::move(*read.error));
    return;
  }
  clear_abort(h);
  h.status = read.status;
  h.reply_headers = std::move(read.headers);
  h.finished = true;
  // A redirect is handed back, never followed; without a redirect handler it is a failure with its status,
  // so that the caller hears back.
  if (h.status >= 300 && h.status < 400 && p->handlers.on_redirect) {
    call_handler("redirect", p->handlers.on_redirect, p->handle, h.reply_headers, p->data);
    return;
  }
  if (h.status >= 200 && h.status < 300) {
    call_handler("success", p->handlers.on_success, p->handle, read.results, p->data);
  } else {
    call_handler("failure", p->handlers.on_failure, p->handle, read.results, p->data);
  }
  if (read.large) {
    // Whatever still holds the hand-over holds an empty value from here on.
    reply_release_worker().post("a large reply", [dead = std::make_shared<VantriResult>(std::move(read.results))]() mutable {
      dead.reset();
    });
  }
}

// A request that would carry credentials (an Authorization header, and with it any password in the
// body) anywhere but the service's own https address is not sent. Addresses come from replies (next
// pages, a user's or an event's URI), so a reply must not be able to send the token elsewhere.
bool refuse_credentials(const std::shared_ptr<PendingRequest>& p) {
  if (header_value(p->header, "Authorization").empty() || credentials_may_go_to(p->handle->url)) return false;
  const std::string where = vlog::outside_text(p->handle->url);
  vlog::warning("VantriAPI: not sending {} {}: credentials go only to the cloud service's own https address",
                p->handle->method, where);
  TransportError error{TransportError::Kind::Refused, 0,
                       "not sent: " + where + " is not the cloud service's own https address"};
  // Reported later, as every other outcome: never before make_request has returned.
  post_to_gui([p, error] { finish_error(p, error); });
  return true;
}

// Progress reaches the GUI thread one call at a time: while one is on its way, later values only
// replace what it will report.
struct ProgressRelay {
  std::atomic<std::int64_t> current{0};
  std::atomic<std::int64_t> total{0};
  std::atomic<bool> posted{false};
};

void relay_progress(const std::shared_ptr<PendingRequest>& p, const std::shared_ptr<ProgressRelay>& relay,
                    std::int64_t current, std::int64_t total) {
  relay->current = current;
  relay->total = total;
  if (relay->posted.exchange(true)) return;
  post_to_gui([p, relay] {
    relay->posted = false;
    call_handler("progress", p->handlers.on_progress, p->handle, relay->current.load(), relay->total.load(), p->data);
  });
}

void start(const std::shared_ptr<PendingRequest>& p) {
  if (refuse_credentials(p)) return;
  http::Request request;
  request.method = p->handle->method;
  request.url = p->handle->url;
  request.headers = p->header;
  if (p->options.body_device) request.body_device = p->options.body_device();
  if (!request.body_device) request.body = p->body;
  http::Limits limits;
  limits.inactivity_timeout = p->options.inactivity_timeout;
  limits.deadline = p->options.deadline;
  limits.max_body = p->options.max_body;
  http::Hooks hooks;
  // A JSON reply is counted as it arrives, and one of too many values stops being received at the piece
  // that passes the bound (a reply that a redirect handler takes is not read at all).
  hooks.body_check = [p](int status, const http::Headers& headers) -> http::BodyCheck {
    if (status >= 300 && status < 400 && p->handlers.on_redirect) return {};
    if (!is_json_content_type(header_value(headers, "Content-Type"))) return {};
    return [counter = json::ValueCounter(MAX_REPLY_VALUES)](std::string_view piece) mutable -> std::string {
      return counter.feed(piece) > MAX_REPLY_VALUES ? too_many_values_text() : std::string();
    };
  };
  if (p->handlers.on_progress) {
    auto relay = std::make_shared<ProgressRelay>();
    if (request.body_device) {
      hooks.on_upload = [p, relay](std::int64_t current, std::int64_t total) {
        if (total > 0) relay_progress(p, relay, current, total);
      };
    } else {
      hooks.on_download = [p, relay](std::int64_t current, std::int64_t total) { relay_progress(p, relay, current, total); };
    }
  }
  std::lock_guard lock(p->handle->abort_mutex);
  if (p->handle->abort_requested) {
    // Given up before it started: it ends as cancelled, never before make_request has returned.
    post_to_gui([p] { finish_error(p, TransportError{TransportError::Kind::Cancelled, QNetworkReply::OperationCanceledError, "cancelled"}); });
    return;
  }
  // The exchange runs on the HTTP thread; its outcome comes back here, to the GUI thread.
  // The reply is read on the HTTP thread and only its reading goes to the GUI thread: the body goes with
  // the exchange, there.
  std::shared_ptr<http::Transfer> transfer =
      http::start(std::move(request), limits, std::move(hooks), [p](const http::Reply& reply) {
        auto read = std::make_shared<ReadReply>(read_reply(p, reply));
        post_to_gui([p, read] { finish(p, *read); });
      });
  p->handle->abort_fn = [weak = std::weak_ptr<http::Transfer>(transfer)] {
    if (auto t = weak.lock()) t->cancel();
  };
}

}  // namespace

TransportError::Kind transport_error_kind(int network_error) {
  switch (static_cast<QNetworkReply::NetworkError>(network_error)) {
    case QNetworkReply::ConnectionRefusedError:
      return TransportError::Kind::ConnectionRefused;
    case QNetworkReply::HostNotFoundError:
      return TransportError::Kind::HostNotFound;
    case QNetworkReply::TimeoutError:
      return TransportError::Kind::Timeout;
    case QNetworkReply::OperationCanceledError:
      return TransportError::Kind::Cancelled;
    default:
      return TransportError::Kind::Other;
  }
}

void VantriRequest::abort() {
  std::function<void()> fn;
  {
    std::lock_guard lock(abort_mutex);
    if (finished) return;
    abort_requested = true;
    fn = abort_fn;
  }
  if (fn) fn();  // else not started yet: the start gives it up
}

VantriResult reply_result(const HttpHeaders& headers, const QByteArray& body) {
  const std::string_view text(body.constData(), static_cast<std::size_t>(body.size()));
  if (is_json_content_type(header_value(headers, "Content-Type"))) {
    if (json::count_values(text, MAX_REPLY_VALUES) > MAX_REPLY_VALUES) {
      return TransportError{TransportError::Kind::Other, QNetworkReply::UnknownContentError, too_many_values_text()};
    }
    try {
      return json::parse_lenient(text);
    } catch (const std::exception&) {
      // A body that claims to be JSON but is not is handed on as it came.
    }
  }
  return RawBytes{std::string(text)};
}

bool is_network_failure(const VantriResult& results) {
  const auto* err = std::get_if<TransportError>(&results);
  return err && (err->kind == TransportError::Kind::ConnectionRefused || err->kind == TransportError::Kind::HostNotFound);
}

std::string describe(const VantriResult& results) {
  std::string text;
  if (const auto* j = std::get_if<Json>(&results)) {
    text = j->dump(-1, ' ', false, Json::error_handler_t::replace);
  } else if (const auto* raw = std::get_if<RawBytes>(&results)) {
    // A body that is not JSON by its type may still be JSON, or a form echoed back.
    text = raw->bytes;
  } else {
    const auto& err = std::get<TransportError>(results);
    const char* kind = err.kind == TransportError::Kind::ConnectionRefused ? "ConnectionRefusedError"
                       : err.kind == TransportError::Kind::HostNotFound    ? "HostNotFoundError"
                       : err.kind == TransportError::Kind::Timeout         ? "TimeoutError"
                       : err.kind == TransportError::Kind::Cancelled       ? "CancelledError"
                       : err.kind == TransportError::Kind::Refused         ? "RefusedError"
                                                                            : "NetworkError";
    text = std::string(kind) + " (" + std::to_string(err.code) + "): " + err.message;
  }
  // Masked whole, then cut: a value cut in two would escape the mask.
  text = vlog::outside_text(text);
  if (text.size() > kDescribeLimit) text = text.substr(0, kDescribeLimit) + "...";
  return text;
}

RequestHandle make_request(const std::string& endpoint, const std::string& method, RequestHandlers handlers,
                           const std::optional<FormFields>& body, const HttpHeaders& header, RequestContext data,
                           const std::optional<FormFields>& params, RequestOptions options) {
  auto p = std::make_shared<PendingRequest>();
  p->options = std::move(options);
  p->handle = std::make_shared<VantriRequest>();
  p->handle->method = method;
  p->handle->url = params ? append_query(endpoint, *params) : endpoint;
  p->handlers = std::move(handlers);
  p->header = header;
  p->data = data.is_object() ? std::move(data) : Json::object();
  if (body && method != "GET" && method != "DELETE") p->body = QByteArray::fromStdString(form_encode(*body));
  RequestHandle handle = p->handle;
  if (on_gui_thread()) {
    start(p);
  } else {
    post_to_gui([p] { start(p); });
  }
  return handle;
}

RequestHandle make_request_custom_success(const std::string& endpoint, ResultHandler success_handler,
                                          const std::string& method, RequestCallbacks callbacks, RequestContext data,
                                          const std::optional<FormFields>& body, const HttpHeaders& header,
                                          const std::optional<FormFields>& params) {
  RequestHandlers handlers;
  handlers.on_success = std::move(success_handler);
  auto failure = callbacks.failure_callback;
  if (failure) {
    handlers.on_failure = [failure](const RequestHandle&, const VantriResult& results, RequestContext& ctx) {
      failure("failure", results, ctx);
    };
    handlers.on_error = [failure](const RequestHandle&, const VantriResult& results, RequestContext& ctx) {
      failure("error", results, ctx);
    };
  }
  if (auto redirect = callbacks.redirect_callback) {
    handlers.on_redirect = [redirect](const RequestHandle& h, const HttpHeaders& headers, RequestContext& ctx) {
      redirect(h, headers, ctx);
    };
  }
  if (auto progress = callbacks.progress_callback) {
    handlers.on_progress = [progress](const RequestHandle&, std::int64_t current, std::int64_t total, RequestContext& ctx) {
      progress(current, total, ctx);
    };
  }
  return make_request(endpoint, method, std::move(handlers), body, header, std::move(data), params);
}

void report_conversion_failure(const std::string& problem, const FailureCallback& failure_callback,
                               const VantriResult& results, const RequestContext& data) {
  vlog::warning("VantriAPI: Unreadable reply: {}", vlog::outside_text(problem));
  if (!failure_callback) return;
  try {
    failure_callback("error", results, data);
  } catch (...) {
    vlog::log_exception(spdlog::level::err, "VantriAPI: failure handler failed: ");
  }
}

}  // namespace velquist::vantri

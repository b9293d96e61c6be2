#include "vantri_api/asyncreq.h"

#include "util/gui_thread.h"
#include "util/json.h"
#include "util/log.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QIODevice>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cctype>

namespace velquist::vantri {

namespace {

constexpr std::size_t kDescribeLimit = 300;

// One access manager for every cloud request, living on the GUI thread where the handlers run; it belongs
// to the application object so it goes away with it.
QNetworkAccessManager* network() {
  static QPointer<QNetworkAccessManager> nam;
  if (!nam) nam = new QNetworkAccessManager(QCoreApplication::instance());
  return nam;
}

bool is_json_content_type(const std::string& content_type) {
  std::string media = content_type.substr(0, content_type.find(';'));
  media.erase(std::remove_if(media.begin(), media.end(), [](unsigned char c) { return std::isspace(c); }), media.end());
  std::transform(media.begin(), media.end(), media.begin(), [](unsigned char c) { return std::tolower(c); });
  return media == "application/json";
}

VantriResult body_result(const HttpHeaders& headers, const QByteArray& body) {
  if (is_json_content_type(header_value(headers, "Content-Type"))) {
    try {
      return json::parse_lenient(std::string_view(body.constData(), static_cast<std::size_t>(body.size())));
    } catch (const std::exception&) {
      // A body that claims to be JSON but is not is handed on as it came.
    }
  }
  return RawBytes{body.toStdString()};
}

TransportError transport_error(QNetworkReply* reply, bool timed_out, double timeout) {
  TransportError err;
  if (timed_out) {
    err.kind = TransportError::Kind::Timeout;
    err.code = static_cast<int>(QNetworkReply::TimeoutError);
    err.message = "no answer within " + std::to_string(static_cast<int>(timeout)) + " s";
    return err;
  }
  err.code = static_cast<int>(reply->error());
  err.message = reply->errorString().toStdString();
  err.kind = transport_error_kind(err.code);
  return err;
}

// Network-layer errors (codes below 100) and cancellations mean no usable HTTP answer arrived, even when a
// status line did.
bool is_transport_failure(QNetworkReply::NetworkError e) {
  return e != QNetworkReply::NoError && static_cast<int>(e) < 100;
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
  bool timed_out = false;
};

void finish(const std::shared_ptr<PendingRequest>& p, QNetworkReply* reply) {
  auto& h = *p->handle;
  {
    std::lock_guard lock(h.abort_mutex);
    h.abort_fn = nullptr;
  }
  QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (p->timed_out || !status.isValid() || is_transport_failure(reply->error())) {
    h.status = 0;
    h.finished = true;
    call_handler("error", p->handlers.on_error, p->handle,
                 VantriResult{transport_error(reply, p->timed_out, p->options.inactivity_timeout)}, p->data);
    return;
  }
  h.status = status.toInt();
  for (const auto& [name, value] : reply->rawHeaderPairs()) h.reply_headers.emplace_back(name.toStdString(), value.toStdString());
  h.finished = true;
  if (h.status >= 300 && h.status < 400) {
    call_handler("redirect", p->handlers.on_redirect, p->handle, h.reply_headers, p->data);
    return;
  }
  VantriResult results = body_result(h.reply_headers, reply->readAll());
  if (h.status >= 200 && h.status < 300) {
    call_handler("success", p->handlers.on_success, p->handle, results, p->data);
  } else {
    call_handler("failure", p->handlers.on_failure, p->handle, results, p->data);
  }
}

void start(const std::shared_ptr<PendingRequest>& p) {
  QNetworkRequest request(QUrl(QString::fromStdString(p->handle->url)));
  // A creation is answered with a redirect that the caller reads; nothing is ever followed.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  for (const auto& [name, value] : p->header) request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
  const std::string& method = p->handle->method;
  QNetworkReply* reply = nullptr;
  QIODevice* device = nullptr;
  if (p->options.body_device) {
    device = p->options.body_device().release();
  }
  if (device) {
    reply = network()->sendCustomRequest(request, QByteArray::fromStdString(method), device);
    device->setParent(reply);
  } else if (method == "GET") {
    reply = network()->get(request);
  } else if (method == "DELETE") {
    reply = network()->deleteResource(request);
  } else {
    reply = network()->sendCustomRequest(request, QByteArray::fromStdString(method), p->body);
  }
  // Any traffic restarts the inactivity timer; its expiry aborts the request as a time-out.
  auto* timer = new QTimer(reply);
  timer->setSingleShot(true);
  timer->setInterval(static_cast<int>(p->options.inactivity_timeout * 1000));
  QObject::connect(timer, &QTimer::timeout, reply, [p, reply] {
    p->timed_out = true;
    vlog::warning("VantriAPI: {} {} timed out", p->handle->method, vlog::mask_credentials(p->handle->url));
    reply->abort();
  });
  timer->start();
  QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [p, timer](qint64 current, qint64 total) {
    timer->start();
    if (!p->options.body_device) {
      call_handler("progress", p->handlers.on_progress, p->handle, static_cast<std::int64_t>(current),
                   static_cast<std::int64_t>(total), p->data);
    }
  });
  QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [p, timer](qint64 current, qint64 total) {
    timer->start();
    if (p->options.body_device && total > 0) {
      call_handler("progress", p->handlers.on_progress, p->handle, static_cast<std::int64_t>(current),
                   static_cast<std::int64_t>(total), p->data);
    }
  });
  QObject::connect(reply, &QNetworkReply::finished, reply, [p, reply] {
    reply->deleteLater();
    finish(p, reply);
  });
  bool abort_now = false;
  {
    std::lock_guard lock(p->handle->abort_mutex);
    abort_now = p->handle->abort_requested;
    QPointer<QNetworkReply> guard(reply);
    p->handle->abort_fn = [guard] {
      if (guard) guard->abort();
    };
  }
  if (abort_now) reply->abort();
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
  if (!fn) return;  // not started yet: the start aborts it
  if (on_gui_thread()) {
    fn();
  } else {
    post_to_gui(fn);
  }
}

bool is_network_failure(const VantriResult& results) {
  const auto* err = std::get_if<TransportError>(&results);
  return err && (err->kind == TransportError::Kind::ConnectionRefused || err->kind == TransportError::Kind::HostNotFound);
}

std::string describe(const VantriResult& results) {
  std::string text;
  if (const auto* j = std::get_if<Json>(&results)) {
    text = vlog::mask_credentials(j->dump(-1, ' ', false, Json::error_handler_t::replace));
  } else if (const auto* raw = std::get_if<RawBytes>(&results)) {
    text = raw->bytes;
  } else {
    const auto& err = std::get<TransportError>(results);
    const char* kind = err.kind == TransportError::Kind::ConnectionRefused ? "ConnectionRefusedError"
                       : err.kind == TransportError::Kind::HostNotFound    ? "HostNotFoundError"
                       : err.kind == TransportError::Kind::Timeout         ? "TimeoutError"
                       : err.kind == TransportError::Kind::Cancelled       ? "CancelledError"
                                                                            : "NetworkError";
    text = std::string(kind) + " (" + std::to_string(err.code) + "): " + err.message;
  }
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
  vlog::warning("VantriAPI: Unreadable reply: {}", problem);
  if (!failure_callback) return;
  try {
    failure_callback("error", results, data);
  } catch (...) {
    vlog::log_exception(spdlog::level::err, "VantriAPI: failure handler failed: ");
  }
}

}  // namespace velquist::vantri

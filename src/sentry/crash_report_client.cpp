#include "sentry/crash_report_client.h"

#include "util/http_client.h"
#include "util/log.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QUrl>
#include <QUuid>

#include <charconv>
#include <memory>

namespace velquist {

namespace {

constexpr double kQueuePollSeconds = 0.05;

double monotonic_seconds() {
  static QElapsedTimer timer = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

std::string iso_now() {
  return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
}

}  // namespace

std::optional<SentryDsn> SentryDsn::parse(std::string_view text) {
  QUrl url(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  SentryDsn dsn;
  dsn.scheme = url.scheme().toLower().toStdString();
  if (dsn.scheme != "http" && dsn.scheme != "https") return std::nullopt;
  dsn.public_key = url.userName().toStdString();
  dsn.host = url.host().toStdString();
  dsn.port = url.port(-1);
  QString path = url.path();
  while (path.endsWith('/')) path.chop(1);
  qsizetype slash = path.lastIndexOf('/');
  if (slash < 0) return std::nullopt;
  dsn.project_id = path.mid(slash + 1).toStdString();
  dsn.path_prefix = path.left(slash).toStdString();
  if (dsn.public_key.empty() || dsn.host.empty() || dsn.project_id.empty()) return std::nullopt;
  return dsn;
}

std::string SentryDsn::envelope_url() const {
  std::string host_part = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  std::string url = scheme + "://" + host_part;
  if (port >= 0) url += ":" + std::to_string(port);
  return url + path_prefix + "/api/" + project_id + "/envelope/";
}

std::string SentryDsn::auth_header(std::string_view client) const {
  return "Sentry sentry_version=7, sentry_client=" + std::string(client) + ", sentry_key=" + public_key;
}

CrashReportClient::CrashReportClient(SentryDsn dsn, std::string release, CrashReportTimings timings)
    : dsn_(std::move(dsn)), release_(std::move(release)), timings_(timings) {
  thread_ = std::thread([this] { worker(); });
}

CrashReportClient::~CrashReportClient() {
  stop_deadline_ = monotonic_seconds() + timings_.shutdown_flush;
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  if (std::size_t left = queue_.size()) vlog::warning("CrashHandler: {} crash reports not sent before exit", left);
}

Json CrashReportClient::base_event(const std::string& event_id, const char* level) const {
  Json event = Json::object();
  event["event_id"] = event_id;
  event["timestamp"] = iso_now();
  event["platform"] = "native";
  event["level"] = level;
  event["logger"] = "CrashHandler";
  event["release"] = release_;
  event["sdk"] = {{"name", "velquist.crash"}, {"version", release_}};
  return event;
}

namespace {

// One exception value of an event; the stack outermost frame first, as the service reads it.
Json crash_exception_value(const std::string& type, const std::string& value, const CrashStack& stack) {
  Json exception{{"type", type}, {"value", value}};
  if (!stack.empty()) {
    Json frames = Json::array();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
      Json frame = Json::object();
      if (!it->function.empty()) frame["function"] = it->function;
      if (!it->file.empty()) frame["filename"] = it->file;
      if (it->line > 0) frame["lineno"] = it->line;
      if (it->address) {
        char hex[2 + 2 * sizeof(std::uintptr_t)] = {'0', 'x'};
        const auto end = std::to_chars(hex + 2, hex + sizeof hex, it->address, 16).ptr;
        frame["instruction_addr"] = std::string(hex, end);
      }
      frames.push_back(std::move(frame));
    }
    exception["stacktrace"] = {{"frames", std::move(frames)}};
  }
  return exception;
}

}  // namespace

std::string CrashReportClient::capture_exception(const std::string& type, const std::string& value,
                                                 const std::optional<std::string>& info, const CrashStack& stack) {
  std::string id = QUuid::createUuid().toString(QUuid::Id128).toStdString();
  Json event = base_event(id, "fatal");
  event["exception"] = {{"values", Json::array({crash_exception_value(type, value, stack)})}};
  if (info) event["extra"] = {{"info", *info}};
  return enqueue(std::move(event));
}

std::string CrashReportClient::capture_message(const std::string& message, const std::optional<Raised>& raised) {
  std::string id = QUuid::createUuid().toString(QUuid::Id128).toStdString();
  Json event = base_event(id, "error");
  event["message"] = {{"formatted", message}};
  if (raised) event["exception"] = {{"values", Json::array({crash_exception_value(raised->type, raised->value, raised->stack)})}};
  return enqueue(std::move(event));
}

std::string CrashReportClient::make_envelope(const Json& event) {
  std::string payload = json::to_wire(event);
  Json header = {{"event_id", event.value("event_id", "")}, {"sent_at", iso_now()}};
  Json item = {{"type", "event"}, {"length", payload.size()}, {"content_type", "application/json"}};
  return json::to_wire(header) + "\n" + json::to_wire(item) + "\n" + payload + "\n";
}

std::string CrashReportClient::enqueue(Json event) {
  std::string id = event["event_id"].get<std::string>();
  ++pending_;
  queue_.put(Job{id, make_envelope(event)});
  return id;
}

bool CrashReportClient::flush(double timeout_seconds) {
  const double deadline = monotonic_seconds() + timeout_seconds;
  while (pending_.load() > 0) {
    if (monotonic_seconds() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string CrashReportClient::without_secrets(std::string text) const {
  if (dsn_.public_key.empty()) return text;
  for (std::size_t pos; (pos = text.find(dsn_.public_key)) != std::string::npos;) {
    text.replace(pos, dsn_.public_key.size(), "****");
  }
  return text;
}

void CrashReportClient::worker() {
  for (;;) {
    if (stopping_ && (queue_.size() == 0 || monotonic_seconds() >= stop_deadline_)) break;
    auto job = queue_.get(kQueuePollSeconds);
    if (!job) continue;
    send(*job);
    --pending_;
  }
}

void CrashReportClient::send(const Job& job) {
  const std::string client = "velquist/" + release_;
  http::Request request;
  request.method = "POST";
  request.url = dsn_.envelope_url();
  request.headers = {{"Content-Type", "application/x-sentry-envelope"},
                     {"User-Agent", client},
                     {"X-Sentry-Auth", dsn_.auth_header(client)}};
  request.body = QByteArray::fromStdString(job.body);
  http::Limits limits;
  limits.inactivity_timeout = timings_.request_timeout;
  limits.deadline = timings_.request_timeout + 1.0;
  // The service's answer is an event id; nothing larger is read.
  limits.max_body = 64 * 1024;
  const http::Reply reply = http::perform(std::move(request), limits);
  if (reply.failure == http::Failure::None && reply.status >= 200 && reply.status < 300) {
    ++sent_;
    vlog::debug("CrashHandler: report {} sent", job.event_id);
  } else {
    ++failed_;
    vlog::warning("CrashHandler: report {} not sent: HTTP {} {}", job.event_id, reply.status,
                  without_secrets(reply.failure != http::Failure::None ? reply.error : reply.reason));
  }
}

}  // namespace velquist

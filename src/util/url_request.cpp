#include "util/url_request.h"

#include "util/http_client.h"
#include "util/json.h"
#include "util/log.h"
#include "util/url_origin.h"

#include <QElapsedTimer>
#include <QFile>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

namespace velquist {

namespace {

// Each followed answer counts; a chain longer than this is a loop or a fault.
constexpr int kMaxRedirects = 10;

[[noreturn]] void fail_request(const std::string& url, const std::string& why) {
  throw std::runtime_error("Error fetching URL " + url + ": " + why);
}

bool is_blank(const QByteArray& line) {
  for (char c : line) {
    if (!QChar::isSpace(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// A PEM file with at least one certificate; the TLS library reads it.
bool holds_certificate(const std::string& path) {
  QFile file(QString::fromStdString(path));
  return file.open(QIODevice::ReadOnly) && file.readAll().contains("-----BEGIN CERTIFICATE-----");
}

}  // namespace

UrlResult decode_url_reply(const QByteArray& content_type, const QByteArray& body) {
  const QByteArray type = content_type.split(';').front().trimmed().toLower();
  if (type == "application/json") {
    const std::string text = QString::fromUtf8(body).toStdString();
    auto parsed = json::try_parse_lenient(text);
    if (!parsed) return text;
    return std::move(*parsed);
  }
  if (type == "application/x-json-stream") {
    std::vector<std::string> lines;
    for (const QByteArray& line : body.split('\n')) {
      if (!is_blank(line)) lines.push_back(QString::fromUtf8(line).toStdString());
    }
    return lines;
  }
  return body;
}

UrlResult synchronous_url_request(const std::string& url, const UrlHeaders& headers, double timeout,
                                  const std::string& ca_file, std::int64_t max_body) {
  QUrl qurl(QString::fromStdString(url), QUrl::StrictMode);
  if (!qurl.isValid() || qurl.scheme().isEmpty()) fail_request(url, "invalid URL");

  if (!ca_file.empty() && !holds_certificate(ca_file)) fail_request(url, "no certificates in " + ca_file);

  // The time-out bounds the whole call, redirects included.
  QElapsedTimer clock;
  clock.start();
  const double budget = std::max(timeout, 0.0);
  UrlHeaders sent = headers;
  http::Reply reply;
  for (int hop = 0;; ++hop) {
    http::Request request;
    request.url = qurl.toString(QUrl::FullyEncoded).toStdString();
    request.headers = sent;
    request.ca_file = ca_file;
    http::Limits limits;
    const double left = std::max(budget - static_cast<double>(clock.elapsed()) / 1000.0, 0.001);
    limits.inactivity_timeout = left;
    limits.deadline = left;
    limits.max_body = max_body;
    reply = http::perform(std::move(request), limits);
    if (reply.failure == http::Failure::Timeout || reply.failure == http::Failure::Deadline) {
      fail_request(url, "timed out after " + fmt::format("{:g}", timeout) + " s");
    }
    if (reply.failure == http::Failure::TooLarge) throw UrlReplyTooLarge("Error fetching URL " + url + ": " + reply.error);
    if (reply.failure != http::Failure::None) fail_request(url, reply.error);
    if (reply.status < 300 || reply.status >= 400 || reply.status == 304) break;
    const std::string location = http::header_value(reply.headers, "Location");
    if (location.empty()) break;
    if (hop >= kMaxRedirects) fail_request(url, "too many redirects");
    const QUrl next = qurl.resolved(QUrl(QString::fromStdString(location)));
    // Never from https down to http, never to anything but http or https.
    if (!next.isValid() || (next.scheme() != "http" && next.scheme() != "https") ||
        (qurl.scheme() == "https" && next.scheme() != "https")) {
      fail_request(url, "refusing the redirect to " + vlog::without_userinfo(next.toString().toStdString()));
    }
    // The caller's headers were meant for the address it named: another origin gets none of them.
    if (!same_origin(qurl.toString().toStdString(), next.toString().toStdString())) sent.clear();
    qurl = next;
  }
  // An error status, and a redirect that was not followed (none named, or 304 to a request that asked
  // nothing conditional): its body is no answer.
  if (reply.status >= 300) {
    fail_request(url, fmt::format("{} {} (HTTP status {})", reply.status, reply.reason, reply.status));
  }
  return decode_url_reply(QByteArray::fromStdString(http::header_value(reply.headers, "Content-Type")), reply.body);
}

}  // namespace velquist

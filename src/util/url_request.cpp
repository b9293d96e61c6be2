#include "util/url_request.h"

#include "util/json.h"
#include "util/log.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <memory>
#include <stdexcept>

namespace velquist {

namespace {

[[noreturn]] void fail_request(const std::string& url, const std::string& why) {
  throw std::runtime_error("Error fetching URL " + url + ": " + why);
}

bool is_blank(const QByteArray& line) {
  for (char c : line) {
    if (!QChar::isSpace(static_cast<unsigned char>(c))) return false;
  }
  return true;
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
                                  const std::string& ca_file) {
  const QUrl qurl(QString::fromStdString(url), QUrl::StrictMode);
  if (!qurl.isValid() || qurl.scheme().isEmpty()) fail_request(url, "invalid URL");

  QNetworkRequest request(qurl);
  for (const auto& [name, value] : headers) {
    // The network layer asks for gzip itself and then decodes the reply; a caller's own Accept-Encoding
    // would turn that decoding off and hand back compressed bytes.
    if (QByteArray::fromStdString(name).compare("Accept-Encoding", Qt::CaseInsensitive) == 0) continue;
    request.setRawHeader(QByteArray::fromStdString(name), QByteArray::fromStdString(value));
  }
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  if (qurl.scheme() == "https") {
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    if (!ca_file.empty()) {
      auto certs = QSslCertificate::fromPath(QString::fromStdString(ca_file), QSsl::Pem);
      if (certs.isEmpty()) fail_request(url, "no certificates in " + ca_file);
      ssl.setCaCertificates(certs);
    }
    request.setSslConfiguration(ssl);
  }

  QNetworkAccessManager manager;
  QEventLoop loop;
  QNetworkReply* reply = manager.get(request);
  bool timed_out = false;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
    timed_out = true;
    reply->abort();
  });
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  timer.start(static_cast<int>(std::ceil(std::max(timeout, 0.0) * 1000.0)));
  if (!reply->isFinished()) loop.exec();
  timer.stop();

  std::unique_ptr<QNetworkReply> owned(reply);
  if (timed_out) fail_request(url, "timed out after " + fmt::format("{:g}", timeout) + " s");
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (reply->error() != QNetworkReply::NoError) {
    std::string why = reply->errorString().toStdString();
    if (status >= 400) why = fmt::format("{} {} ({})", status,
                                         reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute)
                                             .toString()
                                             .toStdString(),
                                         why);
    fail_request(url, why);
  }
  if (status >= 400) fail_request(url, fmt::format("HTTP status {}", status));
  return decode_url_reply(reply->rawHeader("Content-Type"), reply->readAll());
}

}  // namespace velquist

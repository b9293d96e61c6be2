/*
 * Parses web addresses with QUrl and compares, classifies or rebuilds them. The three public
 * functions go through origin_web_url, so a text it refuses matches nothing, is not loopback and
 * yields an empty origin.
 */
#include "util/url_origin.h"

#include <QHostAddress>
#include <QString>
#include <QUrl>

namespace velquist {

namespace {

// Makes an https address without a port equal to one that names 443.
int origin_default_port(const QUrl& url) { return url.port(url.scheme() == "https" ? 443 : 80); }

QUrl origin_web_url(const std::string& text) {
  QUrl url(QString::fromStdString(text), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty() || (url.scheme() != "http" && url.scheme() != "https")) return {};
  return url;
}

}  // namespace

bool same_origin(const std::string& a, const std::string& b) {
  const QUrl x = origin_web_url(a);
  const QUrl y = origin_web_url(b);
  return x.isValid() && y.isValid() && x.scheme() == y.scheme() && x.host() == y.host() &&
         origin_default_port(x) == origin_default_port(y);
}

bool is_loopback_address(const std::string& url) {
  const QUrl u = origin_web_url(url);
  if (!u.isValid()) return false;
  const QString host = u.host();
  if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
  // Only a literal IP address parses here and no name is looked up, so another host name gives a
  // null address and false.
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

std::string origin_of(const std::string& url) {
  const QUrl u = origin_web_url(url);
  if (!u.isValid()) return {};
  const QString host = u.host(QUrl::FullyEncoded);
  // QUrl returns an IPv6 host without its brackets; they are put back so that its colons cannot be
  // read as the start of a port.
  QString text = u.scheme() + QStringLiteral("://") +
                 (host.contains(QLatin1Char(':')) ? QStringLiteral("[") + host + QStringLiteral("]") : host);
  if (u.port() != -1) text += QStringLiteral(":") + QString::number(u.port());
  return text.toStdString();
}

}  // namespace velquist

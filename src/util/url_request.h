#pragma once
// A blocking HTTP GET for worker threads (catalogues of tracks and presets, preview images). The server
// certificate is always verified. The reply is decoded by its content type.
#include "util/http_client.h"
#include "util/json.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace velquist {

// Seconds a request may take before it fails.
inline constexpr double DEFAULT_TIMEOUT = 10.0;

using UrlHeaders = std::vector<std::pair<std::string, std::string>>;

// "application/json": the parsed value, or the body as text (std::string) when it does not parse;
// "application/x-json-stream": the lines that hold more than white space;
// any other or no content type: the raw body.
using UrlResult = std::variant<Json, std::string, std::vector<std::string>, QByteArray>;

// The failure of a reply whose body is larger than the request allows.
class UrlReplyTooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Blocks the calling thread (never the GUI thread) for at most `timeout` seconds, redirects included.
// `ca_file` (PEM) replaces the trust store when given; on Android and iOS without one, the bundle shipped
// with the application is used. The request carries exactly the given headers (plus Host); proxies come
// from the environment (util/http_client). A gzip-encoded reply is decoded. Redirects are followed
// (at most 10, never from https to http); one to another scheme, host or port drops the caller's
// headers; a redirect without an address to follow fails. A body above `max_body` (64 MiB unless given)
// fails. Any failure (connection, time-out, error status, redirect not followed, certificate, size) throws std::runtime_error("Error fetching URL {url}: {e}"), a body too large
// UrlReplyTooLarge.
UrlResult synchronous_url_request(const std::string& url, const UrlHeaders& headers = {},
                                  double timeout = DEFAULT_TIMEOUT, const std::string& ca_file = {},
                                  std::int64_t max_body = http::MAX_REPLY_BODY);

// Decodes a reply body by its "Content-Type" header (the part before any ";").
UrlResult decode_url_reply(const QByteArray& content_type, const QByteArray& body);

}  // namespace velquist

#pragma once
// Every HTTP exchange of the program, on libcurl. A request goes out with exactly the headers the caller
// names, plus Host and, for a body, its Content-Length: the library's own defaults (Accept, Expect,
// a form Content-Type, User-Agent, Accept-Encoding) are never added. The reply is read with the library's
// framing, held to a few strict rules of its own (one Content-Length, no transfer coding but chunked, no
// content coding but gzip, trailers that are headers, a head of at most 64 KiB), at most `Limits::max_body` bytes, also after a
// gzip body is decoded, within an inactivity time-out and an overall deadline. A body is refused as the
// bytes come: one announced larger than the limit before any of it is read, one that grows past it or that
// the caller's check refuses (Hooks::body_check) at the piece that does; a body of announced length is
// received into a buffer of that size, made once. TLS always verifies the
// peer and its host name. Redirects are handed back, never followed. Proxies come from the environment
// (https_proxy, http_proxy, no_proxy) as the library reads them, but for this machine's addresses
// (localhost, 127.0.0.0/8, ::1), which are never proxied.
//
// Every exchange runs on the HTTP thread, which serves them all at once and keeps their connections open
// for the next one (to the same scheme, host, port, proxy and TLS settings only): perform() waits there
// for its reply, start() returns at once and reports there. The thread is a static object: neither is
// called once the program's static objects are being destroyed.
#include <QByteArray>
#include <QIODevice>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velquist::http {

// Far above any reply the cloud service or the catalogues send.
inline constexpr std::int64_t MAX_REPLY_BODY = 64LL * 1024 * 1024;

using Headers = std::vector<std::pair<std::string, std::string>>;

// The value of a header, names compared without regard to case; empty when absent.
std::string header_value(const Headers& headers, std::string_view name);

enum class Failure {
  None,
  ConnectionRefused,
  HostNotFound,
  Timeout,     // no traffic for the inactivity time-out
  Deadline,    // no complete reply within the overall deadline
  Cancelled,   // cancel()
  Tls,         // the handshake failed (an untrusted or wrong certificate among others)
  Closed,      // the peer closed before the reply was complete
  Protocol,    // a reply that breaks HTTP's framing, or a request that cannot be written (a line break in a header)
  TooLarge,    // the body is larger than the limit
  Other,
};

struct Request {
  std::string method = "GET";
  std::string url;  // http or https
  Headers headers;
  QByteArray body;  // sent with its Content-Length (always for POST, PUT and PATCH)
  // Streamed in place of `body`; its size() is the Content-Length. The exchange owns it and reads it on
  // the HTTP thread.
  std::unique_ptr<QIODevice> body_device;
  // A PEM file that replaces the trust store when not empty.
  std::string ca_file;
};

struct Limits {
  double inactivity_timeout = 30.0;  // seconds without traffic
  double deadline = 120.0;           // seconds for the whole exchange; 0: none
  std::int64_t max_body = MAX_REPLY_BODY;
};

struct Reply {
  Failure failure = Failure::None;
  std::string error;  // what went wrong, for a failure: logins masked as vlog::outside_text shows them
  int status = 0;
  std::string reason;
  Headers headers;  // names as the peer sent them
  QByteArray body;  // gzip already decoded
};

// Looks at a reply body as it arrives, one piece at a time (gzip already decoded): a text refuses the
// reply at once, empty lets it go on.
using BodyCheck = std::function<std::string(std::string_view piece)>;

// Called on the HTTP thread. total -1: unknown.
struct Hooks {
  std::function<void(std::int64_t done, std::int64_t total)> on_upload;
  std::function<void(std::int64_t done, std::int64_t total)> on_download;
  // Once the final answer's head has come: the check of its body, or none. A body the check refuses stops
  // being received there and then, and the exchange ends as TooLarge with the check's text.
  std::function<BodyCheck(int status, const Headers& headers)> body_check;
};

// Runs one exchange on the HTTP thread and returns its reply, blocking the calling thread meanwhile. Any
// thread (on the HTTP thread itself, from a hook or an answer, it runs there on a connection of its own).
Reply perform(Request request, const Limits& limits, Hooks hooks = {});

// A started exchange.
class Transfer {
 public:
  virtual ~Transfer() = default;
  // Ends the exchange at once as Cancelled; nothing happens once it is done. Any thread.
  virtual void cancel() = 0;
};

// Starts one exchange on the HTTP thread and returns at once. The hooks and on_done run on that thread;
// on_done runs exactly once, unless the program ends first.
std::shared_ptr<Transfer> start(Request request, const Limits& limits, Hooks hooks,
                                std::function<void(const Reply&)> on_done);

}  // namespace velquist::http

#pragma once
// One HTTP/1.1 exchange over a connection of its own (plain or TLS with the peer verified): the request
// goes out with exactly the headers the caller names, plus Host, a Content-Length for a body and the
// application's User-Agent when the caller names none; nothing else (no Accept-Encoding, no
// Accept-Language, no Connection). The reply is read with its length, chunked or up to the close, at most
// `Limits::max_body` bytes (also after a gzip body is decoded), within an inactivity time-out and an
// overall deadline. Redirects are handed back, never followed. The cloud client and the blocking GET of
// the catalogues use it.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QIODevice;
class QTcpSocket;
class QTimer;

namespace velquist::http {

// Far above any reply the cloud service or the catalogues send.
inline constexpr std::int64_t MAX_REPLY_BODY = 64LL * 1024 * 1024;

using Headers = std::vector<std::pair<std::string, std::string>>;

// The value of a header, names compared without regard to case; empty when absent.
std::string header_value(const Headers& headers, std::string_view name);

// What the application calls itself: "Velquist/<version>".
std::string user_agent();

enum class Failure {
  None,
  ConnectionRefused,
  HostNotFound,
  Timeout,     // no traffic for the inactivity time-out
  Deadline,    // no complete reply within the overall deadline
  Cancelled,   // abort()
  Tls,         // the handshake failed (an untrusted or wrong certificate among others)
  Closed,      // the peer closed before the reply was complete
  Protocol,    // a reply that is no HTTP/1.x, or a request that cannot be written (a line break in a header)
  TooLarge,    // the body is larger than the limit
  Other,
};

struct Request {
  std::string method = "GET";
  QUrl url;  // http or https; a user-info part is never sent
  Headers headers;
  QByteArray body;  // sent with its Content-Length (always for POST, PUT and PATCH)
  // Streamed in place of `body`; its size() is the Content-Length. The exchange owns it.
  std::unique_ptr<QIODevice> body_device;
  // Replace the trust store when not empty.
  QList<QSslCertificate> ca_certificates;
};

struct Limits {
  double inactivity_timeout = 30.0;  // seconds without traffic
  double deadline = 120.0;           // seconds for the whole exchange; 0: none
  std::int64_t max_body = MAX_REPLY_BODY;
};

struct Reply {
  Failure failure = Failure::None;
  std::string error;  // what went wrong, for a failure
  int status = 0;
  std::string reason;
  Headers headers;  // names as the peer sent them
  QByteArray body;  // gzip already decoded
};

class Exchange : public QObject {
 public:
  using Progress = std::function<void(std::int64_t done, std::int64_t total)>;  // total -1: unknown
  using Done = std::function<void(const Reply&)>;

  Exchange(Request request, Limits limits, QObject* parent = nullptr);
  ~Exchange() override;
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  // Set before start(). on_done runs exactly once, on the exchange's thread; it may deleteLater() the
  // exchange but must not delete it.
  Progress on_upload;
  Progress on_download;
  Done on_done;

  void start();
  // Ends a running exchange as Cancelled; nothing happens once it is done.
  void abort();
  bool done() const { return done_; }

 private:
  enum class State { Head, Fixed, UntilClose, ChunkSize, ChunkData, ChunkEnd, Trailer, Done };

  void connected();
  void send_head();
  void pump_body();
  void written(qint64 n);
  void readable();
  void parse();
  bool parse_head(const QByteArray& head);
  bool take_body(const char* data, qint64 n);
  void peer_closed();
  void socket_failed();
  void complete();
  void fail(Failure failure, std::string error);
  void finish();
  void touch();

  Request request_;
  Limits limits_;
  QPointer<QTcpSocket> socket_;
  QTimer* inactivity_ = nullptr;
  QTimer* deadline_ = nullptr;
  bool started_ = false;
  bool done_ = false;
  State state_ = State::Head;
  QByteArray in_;
  std::int64_t remaining_ = 0;
  std::int64_t length_ = -1;
  qint64 head_bytes_ = 0;
  qint64 written_ = 0;
  std::int64_t upload_total_ = 0;
  std::int64_t device_sent_ = 0;
  std::string tls_errors_;
  Reply reply_;
};

// Runs one exchange on the calling thread's own event loop and returns its reply. Any thread but one
// whose event loop must not be re-entered.
Reply run_blocking(Request request, Limits limits);

}  // namespace velquist::http

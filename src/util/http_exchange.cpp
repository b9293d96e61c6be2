/*
 * Carries one HTTP/1.1 request and its reply over a Qt TCP or TLS socket, driven by socket signals
 * and timers on an event loop. The start() call sets the timers, checks the request and connects;
 * once connected, the head and body are written, and arriving bytes collect in in_, where parse()
 * consumes them state by state. Success passes through complete(), which undoes gzip, while errors
 * pass through fail(); both end in finish(), which sets done_ and hands reply_ to on_done.
 * Handlers test done_ first, so whatever arrives after the end is ignored. Hooks must be set
 * before start(), and the thread needs a running event loop, which run_blocking() supplies itself.
 */
#include "util/http_exchange.h"

#include "version.h"

#include <QEventLoop>
#include <QIODevice>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

namespace velquist::http {

namespace {

// A reply's status line and headers together; far above what any server sends.
constexpr qsizetype kHttpMaxHead = 64 * 1024;
// A chunk-size line (hex digits and extensions).
constexpr qsizetype kHttpMaxChunkLine = 4096;
// How much of a streamed body may wait in the socket's buffer.
constexpr qint64 kHttpBodyWindow = 256 * 1024;
// The window is tested before each read, so the queue can pass it by almost one piece: with 255
// KiB waiting, another 64 KiB is still added.
constexpr qint64 kHttpBodyPiece = 64 * 1024;

// Sizes are compared first because std::equal reads as many characters of b as a has. The casts
// matter too: std::tolower is undefined for a negative char.
bool http_iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string http_lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// A header name is a token; a value holds no line break (it would start a header of its own).
bool http_valid_header(const std::string& name, const std::string& value) {
  // Refuses control characters, space, DEL, anything outside ASCII, and the colon that would end
  // the name early. start() also passes the request method through here, with an empty value.
  if (name.empty()) return false;
  for (unsigned char c : name) {
    if (c <= 32 || c >= 127 || c == ':') return false;
  }
  // The explicit length 3 keeps the NUL in the searched set; built from the bare literal, the view
  // would end before it.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

// Rounds up, so a tiny positive time never becomes a 0 ms timer: 0.0004 s gives 1 ms. Negative
// values count as 0.
int http_ms(double seconds) { return static_cast<int>(std::ceil(std::max(seconds, 0.0) * 1000.0)); }

// Trims what std::to_string pads: 30.0 gives "30.000000", then "30.", then "30"; 2.5 ends as
// "2.5".
std::string http_seconds_text(double seconds) {
  std::string text = std::to_string(seconds);
  text.erase(text.find_last_not_of('0') + 1);
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// The whole gzip body (members one after another), at most `limit` bytes of it; no value when it does
// not decode, `too_large` when it grows past the limit.
std::optional<QByteArray> http_gunzip(const QByteArray& in, std::int64_t limit, bool& too_large) {
  // A missing value has two meanings, told apart only by too_large, so the caller must look at
  // that flag before reporting a decoding error.
  too_large = false;
  z_stream zs{};
  // Adding 16 to the window bits makes zlib accept a gzip wrapper only, not a zlib one.
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
  QByteArray out;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
  zs.avail_in = static_cast<uInt>(in.size());
  char piece[64 * 1024];
  int rc = Z_OK;
  while (true) {
    zs.next_out = reinterpret_cast<Bytef*>(piece);
    zs.avail_out = sizeof piece;
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    const auto produced = static_cast<qsizetype>(sizeof piece - zs.avail_out);
    // Tested before appending, so out never exceeds the limit: with a limit of 100, 90 bytes held
    // and 20 produced, it stops at 90.
    if (out.size() + produced > limit) {
      too_large = true;
      break;
    }
    out.append(piece, produced);
    if (rc == Z_STREAM_END) {
      if (zs.avail_in == 0) break;
      // One member has ended with input left over. The reset keeps next_in and avail_in, so
      // decoding goes on at the next member and its output is appended to the same buffer.
      if (inflateReset(&zs) != Z_OK) break;
      continue;
    }
    if (produced == 0 && zs.avail_in == 0) break;  // cut short
  }
  inflateEnd(&zs);
  // Success needs the last member finished and no input left; a cut-off stream or trailing bytes
  // that are not gzip yield no value.
  if (too_large || rc != Z_STREAM_END || zs.avail_in != 0) return std::nullopt;
  return out;
}

}  // namespace

// The first match wins when a name is repeated, and a header present with an empty value looks the
// same as an absent one.
std::string header_value(const Headers& headers, std::string_view name) {
  for (const auto& [k, v] : headers) {
    if (http_iequals(k, name)) return v;
  }
  return {};
}

std::string user_agent() { return "Velquist/" + version_string(); }

Exchange::Exchange(Request request, Limits limits, QObject* parent)
    : QObject(parent), request_(std::move(request)), limits_(limits) {}

// Destroying an unfinished exchange drops it silently: on_done is not called. Signals are
// disconnected first so that abort() cannot call back into an object being destroyed.
Exchange::~Exchange() {
  if (socket_) {
    QObject::disconnect(socket_, nullptr, this, nullptr);
    socket_->abort();
  }
}

// Restarts the full inactivity interval. It is called on connecting, on bytes written and on bytes
// read, so a slow but steady transfer is ended only by the deadline.
void Exchange::touch() {
  if (inactivity_ && !done_) inactivity_->start();
}

// A second call does nothing, nor does a call after abort(). Both timers run before the address is
// checked or the connection begins, so name lookup and the TLS handshake count against them.
void Exchange::start() {
  if (started_) return;
  started_ = true;
  inactivity_ = new QTimer(this);
  inactivity_->setSingleShot(true);
  inactivity_->setInterval(http_ms(limits_.inactivity_timeout));
  connect(inactivity_, &QTimer::timeout, this, [this] {
    fail(Failure::Timeout, "no traffic for " + http_seconds_text(limits_.inactivity_timeout) + " s");
  });
  inactivity_->start();
  if (limits_.deadline > 0) {
    deadline_ = new QTimer(this);
    deadline_->setSingleShot(true);
    deadline_->setInterval(http_ms(limits_.deadline));
    connect(deadline_, &QTimer::timeout, this, [this] {
      fail(Failure::Deadline, "no complete answer within " + http_seconds_text(limits_.deadline) + " s");
    });
    deadline_->start();
  }

  const QUrl& url = request_.url;
  const QString scheme = url.scheme().toLower();
  std::string problem;
  if (!url.isValid() || url.host().isEmpty() || (scheme != "http" && scheme != "https")) {
    problem = "not an http or https address";
  } else if (request_.method.empty() || !http_valid_header(request_.method, "")) {
    problem = "not a request method";
  }
  // Only the first problem found is kept, and the message names the header without its value.
  for (const auto& [name, value] : request_.headers) {
    if (problem.empty() && !http_valid_header(name, value)) problem = "the request header " + name + " cannot be sent";
  }
  if (!problem.empty()) {
    // Reported from the event loop, as every other outcome, never from inside start().
    QTimer::singleShot(0, this, [this, problem] { fail(Failure::Protocol, problem); });
    return;
  }

  const bool tls = scheme == "https";
  QTcpSocket* socket = tls ? new QSslSocket(this) : new QTcpSocket(this);
  socket_ = socket;
  connect(socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) { socket_failed(); });
  connect(socket, &QIODevice::readyRead, this, [this] { readable(); });
  connect(socket, &QIODevice::bytesWritten, this, [this](qint64 n) { written(n); });
  connect(socket, &QAbstractSocket::disconnected, this, [this] { peer_closed(); });
  const QString host = url.host(QUrl::FullyEncoded);
  if (tls) {
    auto* ssl = static_cast<QSslSocket*>(socket);
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    // A non-empty list replaces the default authorities rather than adding to them.
    if (!request_.ca_certificates.isEmpty()) conf.setCaCertificates(request_.ca_certificates);
    ssl->setSslConfiguration(conf);
    // Only gathers the texts; the errors are not ignored, so the handshake still fails and
    // socket_failed() reports what was collected here.
    connect(ssl, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
      for (const auto& e : errors) {
        if (!tls_errors_.empty()) tls_errors_ += "; ";
        tls_errors_ += e.errorString().toStdString();
      }
    });
    // Waits for encrypted, not for the plain TCP connection, so no part of the request is written
    // before the handshake has succeeded.
    connect(ssl, &QSslSocket::encrypted, this, [this] { connected(); });
    ssl->connectToHostEncrypted(host, static_cast<quint16>(url.port(443)));
  } else {
    connect(socket, &QAbstractSocket::connected, this, [this] { connected(); });
    socket->connectToHost(host, static_cast<quint16>(url.port(80)));
  }
}

// On a running exchange on_done is called before abort() returns. On one never started it comes
// later from the event loop, and setting started_ keeps a later start() from connecting.
void Exchange::abort() {
  if (done_) return;
  if (!started_) {
    // Never started: it ends as cancelled from the event loop, as it would have when running.
    started_ = true;
    reply_.failure = Failure::Cancelled;
    reply_.error = "cancelled";
    QTimer::singleShot(0, this, [this] { finish(); });
    return;
  }
  fail(Failure::Cancelled, "cancelled");
}

void Exchange::connected() {
  if (done_) return;
  touch();
  send_head();
}

void Exchange::send_head() {
  const QUrl& url = request_.url;
  QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
  if (!target.startsWith('/')) target.prepend('/');
  QUrl authority_only = url;
  authority_only.setUserInfo({});
  QByteArray host = authority_only.authority(QUrl::FullyEncoded).toUtf8();

  const std::string method = request_.method;
  const bool body_method = method == "POST" || method == "PUT" || method == "PATCH";
  // A device takes precedence over body. Its size is read once, here, and becomes both the
  // announced Content-Length and the point where pump_body() stops.
  if (request_.body_device) {
    upload_total_ = request_.body_device->size();
  } else {
    upload_total_ = request_.body.size();
  }
  QByteArray head = QByteArray::fromStdString(method) + ' ' + target + " HTTP/1.1\r\n";
  head += "Host: " + host + "\r\n";
  bool has_agent = false;
  for (const auto& [name, value] : request_.headers) {
    // Both follow from the request itself.
    if (http_iequals(name, "Host") || http_iequals(name, "Content-Length")) continue;
    if (http_iequals(name, "User-Agent")) has_agent = true;
    head += QByteArray::fromStdString(name) + ": " + QByteArray::fromStdString(value) + "\r\n";
  }
  if (!has_agent) head += "User-Agent: " + QByteArray::fromStdString(user_agent()) + "\r\n";
  // A POST with an empty body announces "Content-Length: 0", whereas a GET without a body sends no
  // length at all.
  if (body_method || upload_total_ > 0 || request_.body_device) {
    head += "Content-Length: " + QByteArray::number(static_cast<qint64>(upload_total_)) + "\r\n";
  }
  head += "\r\n";
  // Kept so that written() can subtract the head from the bytes the socket reports and count only
  // the body as upload progress.
  head_bytes_ = head.size();
  socket_->write(head);
  if (request_.body_device) {
    pump_body();
  } else if (!request_.body.isEmpty()) {
    socket_->write(request_.body);
  }
}

// Fills the socket's queue up to the window and returns; written() calls it again as the queue
// drains, so a large device is never held in memory whole.
void Exchange::pump_body() {
  QIODevice* device = request_.body_device.get();
  while (!done_ && device_sent_ < upload_total_ && socket_->bytesToWrite() < kHttpBodyWindow) {
    const QByteArray piece = device->read(std::min<qint64>(kHttpBodyPiece, upload_total_ - device_sent_));
    // The length has already been announced, so running dry early cannot be a normal end. A device
    // that merely has nothing ready yet fails here as well.
    if (piece.isEmpty()) {
      const QString why = device->errorString();
      fail(Failure::Other, "the request body could not be read" + (why.isEmpty() ? std::string() : ": " + why.toStdString()));
      return;
    }
    device_sent_ += piece.size();
    socket_->write(piece);
  }
}

void Exchange::written(qint64 n) {
  if (done_) return;
  touch();
  written_ += n;
  // With a head of 200 bytes and 1000 written so far, 800 are reported. Nothing is reported while
  // only the head has gone out.
  if (written_ > head_bytes_ && upload_total_ > 0) {
    const std::int64_t sent = std::min<std::int64_t>(written_ - head_bytes_, upload_total_);
    if (on_upload) on_upload(sent, upload_total_);
  }
  // Reads done_ again because the hook just called may have ended the exchange.
  if (!done_ && request_.body_device) pump_body();
}

void Exchange::readable() {
  if (done_ || !socket_) return;
  const QByteArray bytes = socket_->readAll();
  if (bytes.isEmpty()) return;
  touch();
  in_ += bytes;
  parse();
}

bool Exchange::parse_head(const QByteArray& head) {
  // Splits at the line feed alone; trimming each line then removes the carriage return.
  const QList<QByteArray> lines = head.split('\n');
  const QByteArray status_line = lines.value(0).trimmed();
  // "HTTP/1.1 200 OK"
  if (!status_line.startsWith("HTTP/1.")) {
    fail(Failure::Protocol, "the reply is not HTTP/1.x");
    return false;
  }
  const qsizetype sp = status_line.indexOf(' ');
  bool ok = false;
  // In "HTTP/1.1 200 OK" the space is at 8, so the code is taken from 9 to 11 and the reason from
  // 12 on, trimmed to "OK".
  const QByteArray code = sp < 0 ? QByteArray() : status_line.mid(sp + 1, 3);
  const int status = code.size() == 3 ? code.toInt(&ok) : 0;
  if (!ok || status < 100 || status > 999) {
    fail(Failure::Protocol, "the reply has no status");
    return false;
  }
  reply_.status = status;
  reply_.reason = status_line.mid(sp + 4).trimmed().toStdString();
  // An interim answer passes through here too; without clearing, its headers would mix with those
  // of the final one.
  reply_.headers.clear();
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    if (line.isEmpty()) continue;
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) {
      fail(Failure::Protocol, "a reply header has no name");
      return false;
    }
    reply_.headers.emplace_back(line.left(colon).trimmed().toStdString(), line.mid(colon + 1).trimmed().toStdString());
  }
  return true;
}

// Adds body bytes as received, still compressed if gzip, so the limit and the progress count
// encoded bytes here. False means the exchange has ended, and parse() must return without touching
// its state further.
bool Exchange::take_body(const char* data, qint64 n) {
  if (n <= 0) return true;
  if (reply_.body.size() + n > limits_.max_body) {
    fail(Failure::TooLarge, "the reply is larger than " + std::to_string(limits_.max_body) + " bytes");
    return false;
  }
  reply_.body.append(data, static_cast<qsizetype>(n));
  if (on_download) on_download(reply_.body.size(), length_);
  return !done_;
}

// Works through whatever in_ holds: "continue" moves to the next state with the bytes left over,
// "return" waits for more or ends. Signals may split the reply anywhere, so each state must cope
// with partial input and remove only what it has used.
void Exchange::parse() {
  while (!done_) {
    switch (state_) {
      case State::Head: {
        const qsizetype end = in_.indexOf("\r\n\r\n");
        if (end < 0) {
          if (in_.size() > kHttpMaxHead) fail(Failure::Protocol, "the reply's header is too large");
          return;
        }
        const QByteArray head = in_.left(end);
        in_.remove(0, end + 4);
        if (!parse_head(head)) return;
        // The state stays Head, so the next pass looks for another head in the remaining bytes.
        if (reply_.status < 200) continue;  // an interim answer ("100 Continue"): the real one follows
        const std::string encoding = http_lower(header_value(reply_.headers, "Transfer-Encoding"));
        const std::string length = header_value(reply_.headers, "Content-Length");
        // These replies carry no body whatever their headers announce; waiting for a
        // Content-Length given to a HEAD request would end in a time-out.
        if (request_.method == "HEAD" || reply_.status == 204 || reply_.status == 304) {
          complete();
          return;
        }
        // Chunked framing is tested first, so a Content-Length sent alongside it is not used.
        if (encoding.find("chunked") != std::string::npos) {
          state_ = State::ChunkSize;
        } else if (!length.empty()) {
          bool ok = false;
          const qint64 n = QByteArray::fromStdString(length).trimmed().toLongLong(&ok);
          if (!ok || n < 0) {
            fail(Failure::Protocol, "the reply's Content-Length is not a number");
            return;
          }
          if (n > limits_.max_body) {
            fail(Failure::TooLarge, "the reply is larger than " + std::to_string(limits_.max_body) + " bytes");
            return;
          }
          length_ = remaining_ = n;
          state_ = State::Fixed;
          if (n == 0) {
            complete();
            return;
          }
        } else {
          state_ = State::UntilClose;
        }
        if (on_download) on_download(0, length_);
        continue;
      }
      case State::Fixed: {
        // Takes no more than is still owed: with 10 bytes remaining and 4 in hand, 6 are left to
        // wait for. Bytes beyond the announced length never enter the body.
        const qint64 n = std::min<qint64>(remaining_, in_.size());
        if (!take_body(in_.constData(), n)) return;
        in_.remove(0, n);
        remaining_ -= n;
        if (remaining_ == 0) complete();
        return;
      }
      case State::UntilClose: {
        // Without a length or chunks, only the close marks the end, so completion is left to
        // peer_closed().
        if (!take_body(in_.constData(), in_.size())) return;
        in_.clear();
        return;
      }
      case State::ChunkSize: {
        const qsizetype end = in_.indexOf("\r\n");
        if (end < 0) {
          if (in_.size() > kHttpMaxChunkLine) fail(Failure::Protocol, "a chunk size line is too long");
          return;
        }
        QByteArray line = in_.left(end);
        in_.remove(0, end + 2);
        // Extensions after the semicolon are dropped: "1a;name=x" becomes "1a", a chunk of 26
        // bytes.
        if (const qsizetype semi = line.indexOf(';'); semi >= 0) line.truncate(semi);
        line = line.trimmed();
        bool ok = false;
        // Fifteen hex digits stay below 2^60 and so fit a signed 64-bit number; longer lines are
        // refused without being converted.
        const qint64 size = line.size() <= 15 ? line.toLongLong(&ok, 16) : -1;
        if (!ok || size < 0) {
          fail(Failure::Protocol, "a chunk has no size");
          return;
        }
        if (size == 0) {
          state_ = State::Trailer;
        } else {
          remaining_ = size;
          state_ = State::ChunkData;
        }
        continue;
      }
      case State::ChunkData: {
        const qint64 n = std::min<qint64>(remaining_, in_.size());
        if (!take_body(in_.constData(), n)) return;
        in_.remove(0, n);
        remaining_ -= n;
        if (remaining_ > 0) return;
        state_ = State::ChunkEnd;
        continue;
      }
      case State::ChunkEnd: {
        // The line break after a chunk may itself arrive in two parts, so both bytes are awaited
        // before comparing.
        if (in_.size() < 2) return;
        if (!in_.startsWith("\r\n")) {
          fail(Failure::Protocol, "a chunk does not end where its size says");
          return;
        }
        in_.remove(0, 2);
        state_ = State::ChunkSize;
        continue;
      }
      case State::Trailer: {
        const qsizetype end = in_.indexOf("\r\n");
        if (end < 0) {
          if (in_.size() > kHttpMaxHead) fail(Failure::Protocol, "the reply's trailer is too large");
          return;
        }
        // An empty line ends the reply; trailer fields before it are discarded, not added to the
        // headers. After "0\r\n" a plain "\r\n" therefore completes at once.
        const bool last = end == 0;
        in_.remove(0, end + 2);
        if (last) {
          complete();
          return;
        }
        continue;
      }
      case State::Done:
        return;
    }
  }
}

void Exchange::peer_closed() {
  if (done_) return;
  // Bytes may still wait in the socket when the close is signalled. They are parsed first, as they
  // can hold the rest of the reply and complete it.
  readable();
  if (done_) return;
  if (state_ == State::UntilClose) {
    complete();
  } else {
    fail(Failure::Closed, "the connection closed before the reply was complete");
  }
}

void Exchange::socket_failed() {
  if (done_ || !socket_) return;
  const auto error = socket_->error();
  // A close by the peer is not yet a failure: for a body that runs until the close it is the
  // normal end, which peer_closed() decides.
  if (error == QAbstractSocket::RemoteHostClosedError) {
    peer_closed();
    return;
  }
  std::string text = socket_->errorString().toStdString();
  Failure failure = Failure::Other;
  switch (error) {
    case QAbstractSocket::ConnectionRefusedError: failure = Failure::ConnectionRefused; break;
    case QAbstractSocket::HostNotFoundError: failure = Failure::HostNotFound; break;
    case QAbstractSocket::SocketTimeoutError: failure = Failure::Timeout; break;
    case QAbstractSocket::SslHandshakeFailedError:
    case QAbstractSocket::SslInternalError:
    case QAbstractSocket::SslInvalidUserDataError:
      failure = Failure::Tls;
      // The collected certificate errors say more than the socket's general handshake message.
      if (!tls_errors_.empty()) text = tls_errors_;
      break;
    default: break;
  }
  fail(failure, text);
}

// The limit applies a second time to the decoded size, since a small gzip body can expand far
// beyond it. Other content codings are passed on undecoded.
void Exchange::complete() {
  if (done_) return;
  state_ = State::Done;
  const std::string encoding = http_lower(header_value(reply_.headers, "Content-Encoding"));
  if (encoding == "gzip" || encoding == "x-gzip") {
    bool too_large = false;
    auto decoded = http_gunzip(reply_.body, limits_.max_body, too_large);
    if (too_large) {
      fail(Failure::TooLarge, "the decoded reply is larger than " + std::to_string(limits_.max_body) + " bytes");
      return;
    }
    if (!decoded) {
      fail(Failure::Protocol, "the gzip reply does not decode");
      return;
    }
    reply_.body = std::move(*decoded);
  }
  finish();
}

// The first outcome stands, later ones are dropped. Status, headers and body received so far
// remain in reply_ beside the failure.
void Exchange::fail(Failure failure, std::string error) {
  if (done_) return;
  state_ = State::Done;
  reply_.failure = failure;
  reply_.error = std::move(error);
  finish();
}

void Exchange::finish() {
  if (done_) return;
  // Set before anything else, so that a call arriving from the socket or from on_done finds the
  // exchange already over.
  done_ = true;
  if (inactivity_) inactivity_->stop();
  if (deadline_) deadline_->stop();
  if (socket_) {
    QObject::disconnect(socket_, nullptr, this, nullptr);
    socket_->abort();
  }
  // Moved to a local and the hooks cleared, which lets go of what they captured. The callback
  // comes last, with timers and socket stopped; it gets a reference to reply_, so a reply needed
  // longer must be copied.
  Done done = std::move(on_done);
  on_done = nullptr;
  on_upload = nullptr;
  on_download = nullptr;
  if (done) done(reply_);
}

// Other events of the calling thread are also handled while the loop runs. The inactivity timer is
// always set, so a silent peer cannot hold the call forever.
Reply run_blocking(Request request, Limits limits) {
  QEventLoop loop;
  Reply reply;
  Exchange exchange(std::move(request), limits);
  exchange.on_done = [&](const Reply& r) {
    reply = r;
    loop.quit();
  };
  exchange.start();
  // Quitting a loop that is not yet running has no effect, so entering it after the exchange had
  // ended inside start() would wait forever.
  if (!exchange.done()) loop.exec();
  return reply;
}

}  // namespace velquist::http

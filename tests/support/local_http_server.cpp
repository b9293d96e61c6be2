/*
 * Answers HTTP requests with canned replies from a worker object that lives on a thread of its
 * own. The constructor starts that thread and has the worker open the listening socket there, so
 * socket events are handled on it. Incoming bytes gather per socket until the headers are
 * complete, then the owner records the request and picks the reply. Routes, recorded requests and
 * the gzip flag are shared between the threads under one mutex. Shutdown deletes the worker on its
 * thread before ending the event loop.
 */
#include "support/local_http_server.h"
#include "support/test_paths.h"

#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <stdexcept>

namespace velquist::test {

namespace {

quint32 crc32(const QByteArray& data) {
  quint32 crc = 0xFFFFFFFFu;
  for (unsigned char byte : data) {
    crc ^= byte;
    // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the polynomial
    // is applied exactly when the bit shifted out is 1, without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Shifts instead of copying memory, so the order is the same on any host: 0x01020304 is appended
// as 04 03 02 01.
void append_le32(QByteArray& out, quint32 v) {
  for (int i = 0; i < 4; ++i) out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

QByteArray LocalHttpServer::gzip(const QByteArray& data) {
  // qCompress gives a 4-byte length, then a zlib stream: 2-byte header, raw deflate, 4-byte Adler-32.
  const QByteArray z = qCompress(data, 9);
  const QByteArray deflate = z.mid(6, z.size() - 6 - 4);
  // The explicit length is needed because the header holds zero bytes, at which a plain literal
  // would end.
  QByteArray out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
  out += deflate;
  append_le32(out, crc32(data));
  append_le32(out, static_cast<quint32>(data.size()));
  return out;
}

class LocalHttpServer::Worker : public QObject {
 public:
  explicit Worker(LocalHttpServer* owner) : owner_(owner) {}

  quint16 listen(bool tls) {
    if (tls) {
      auto* ssl = new QSslServer(this);
      QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
      const auto certs = QSslCertificate::fromPath(QString::fromStdString(tls_certificate_file()));
      QFile key_file(QString::fromUtf8(VELQUIST_FIXTURES_DIR) + "/tls/loopback.key");
      if (certs.isEmpty() || !key_file.open(QIODevice::ReadOnly)) return 0;
      conf.setLocalCertificateChain(certs);
      conf.setPrivateKey(QSslKey(key_file.readAll(), QSsl::Rsa));
      conf.setPeerVerifyMode(QSslSocket::VerifyNone);
      ssl->setSslConfiguration(conf);
      server_ = ssl;
    } else {
      server_ = new QTcpServer(this);
    }
    // Port 0 lets the system pick a free port. A return of 0 from listen() therefore means
    // failure, which the constructor checks.
    if (!server_->listen(QHostAddress::LocalHost, 0)) return 0;
    auto accept = [this] {
      while (QTcpSocket* socket = server_->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { on_data(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    };
    connect(server_, &QTcpServer::pendingConnectionAvailable, this, accept);
    return server_->serverPort();
  }

 private:
  void on_data(QTcpSocket* socket) {
    QByteArray& buffer = buffers_[socket];
    buffer += socket->readAll();
    const int end = buffer.indexOf("\r\n\r\n");
    // Headers may arrive in several pieces; an incomplete one stays in the buffer until a later
    // readyRead brings the blank line.
    if (end < 0) return;
    Request request;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    const QList<QByteArray> first = lines.front().trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (int i = 1; i < lines.size(); ++i) {
      const int colon = lines[i].indexOf(':');
      if (colon > 0) request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
    }
    // Ends the life of `buffer`, which refers into this map; the parsed request holds its own
    // copies.
    buffers_.remove(socket);
    auto [reply, gzipped] = owner_->reply_for(request);
    if (reply.never_answer) return;
    QByteArray body = gzipped ? LocalHttpServer::gzip(reply.body) : reply.body;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " " + reply.reason + "\r\n";
    for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
    if (gzipped) out += "Content-Encoding: gzip\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    socket->write(out);
    // Closes after the pending bytes are written, so the reply is not cut short.
    socket->disconnectFromHost();
  }

  LocalHttpServer* owner_;
  QTcpServer* server_ = nullptr;
  QMap<QTcpSocket*, QByteArray> buffers_;
};

std::string LocalHttpServer::tls_certificate_file() { return std::string(VELQUIST_FIXTURES_DIR) + "/tls/loopback.crt"; }

LocalHttpServer::LocalHttpServer(bool tls) : tls_(tls), thread_(std::make_unique<QThread>()) {
  worker_ = new Worker(this);
  worker_->moveToThread(thread_.get());
  thread_->start();
  // The sockets must be created on the thread that serves them. Blocking until listen() returns
  // also means port_ is set before anyone can read it, so it needs no lock.
  QMetaObject::invokeMethod(worker_, [this] { port_ = worker_->listen(tls_); }, Qt::BlockingQueuedConnection);
  if (port_ == 0) throw std::runtime_error("LocalHttpServer: cannot listen on 127.0.0.1");
}

LocalHttpServer::~LocalHttpServer() {
  Worker* w = worker_;
  // Must come before quit(): without a running event loop the queued call would not run and this
  // thread would wait forever.
  QMetaObject::invokeMethod(w, [w] { delete w; }, Qt::BlockingQueuedConnection);
  thread_->quit();
  thread_->wait();
}

void LocalHttpServer::route(const QByteArray& path, Reply reply) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(reply);
}

std::string LocalHttpServer::url(const std::string& path) const {
  return (tls_ ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(port_) + path;
}

std::vector<LocalHttpServer::Request> LocalHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool LocalHttpServer::last_reply_gzipped() const {
  std::lock_guard lock(mutex_);
  return last_gzipped_;
}

// Runs on the worker's thread and returns a copy, so a later route() cannot alter a reply being
// sent. The path must match exactly, query string included.
std::pair<LocalHttpServer::Reply, bool> LocalHttpServer::reply_for(const Request& request) {
  std::lock_guard lock(mutex_);
  requests_.push_back(request);
  Reply reply;
  if (auto it = routes_.find(request.path); it != routes_.end()) {
    reply = *it;
  } else {
    reply.status = 404;
    reply.reason = "Not Found";
    reply.body = "no such path";
  }
  const bool gz = reply.gzip_when_accepted && request.headers.value("accept-encoding").contains("gzip");
  last_gzipped_ = gz;
  return {reply, gz};
}

}  // namespace velquist::test

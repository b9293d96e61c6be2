// A reply from an HTTP peer as the program's own HTTP exchange reads it off a real TCP connection on
// loopback: the status line and headers, a body by length, chunks or until the close, gzip decoding and
// the size limit. The peer reads the request's head, sends the input and closes. The exchange must answer
// exactly once, and a reply it accepts holds no more than the limit.
#include "fuzz_support.h"
#include "fuzz_targets.h"

#include "util/http_exchange.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace velquist::fuzz {

namespace {

using HttpFuzzClock = std::chrono::steady_clock;

std::unique_ptr<QTcpServer>& http_peer_server() {
  static std::unique_ptr<QTcpServer> server;
  return server;
}

void http_run_until(const std::function<bool()>& done, const char* what) {
  const auto limit = HttpFuzzClock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (HttpFuzzClock::now() > limit) invariant_broken(std::string("http: stalled waiting for ") + what);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
}

}  // namespace

int fuzz_http_reply(const std::uint8_t* data, std::size_t size) {
  if (!QCoreApplication::instance()) invariant_broken("http: no application object");
  auto& server = http_peer_server();
  if (!server) {
    server = std::make_unique<QTcpServer>();
    if (!server->listen(QHostAddress::LocalHost, 0)) invariant_broken("http: cannot listen on loopback");
  }

  const QByteArray reply_bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  std::unique_ptr<QTcpSocket> peer;
  QByteArray request_head;
  const auto accepted = QObject::connect(server.get(), &QTcpServer::newConnection, server.get(), [&] {
    peer.reset(server->nextPendingConnection());
    if (!peer) return;
    QTcpSocket* socket = peer.get();
    // The reply goes once the request's head is read, so the close never meets unread bytes (a reset).
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
      if (request_head.contains("\r\n\r\n")) {
        socket->readAll();
        return;
      }
      request_head += socket->readAll();
      if (!request_head.contains("\r\n\r\n")) return;
      socket->write(reply_bytes);
      socket->disconnectFromHost();
    });
  });

  http::Request request;
  request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/fuzz").arg(server->serverPort()));
  http::Limits limits;
  limits.inactivity_timeout = 5;
  limits.deadline = 10;
  limits.max_body = 1 << 20;
  int answers = 0;
  http::Reply reply;
  auto exchange = std::make_unique<http::Exchange>(std::move(request), limits);
  exchange->on_done = [&](const http::Reply& r) {
    ++answers;
    reply = r;
  };
  exchange->start();
  http_run_until([&] { return answers > 0; }, "the reply");
  QObject::disconnect(accepted);

  if (reply.failure == http::Failure::None) {
    if (reply.status <= 0) invariant_broken("http: a reply accepted without a status");
    if (reply.body.size() > limits.max_body) invariant_broken("http: a reply accepted beyond the size limit");
  }
  exchange.reset();
  if (peer) peer->abort();
  peer.reset();
  QCoreApplication::sendPostedEvents();
  if (answers != 1) invariant_broken("http: the exchange answered more than once");
  return 0;
}

void release_http_reply() {
  http_peer_server().reset();
  QCoreApplication::sendPostedEvents();
}

}  // namespace velquist::fuzz

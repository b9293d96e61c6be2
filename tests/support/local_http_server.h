#pragma once
// A small HTTP/1.1 server on 127.0.0.1 (ephemeral port) for tests of the HTTP helpers. It runs on its own
// thread, so a blocking client on the test thread can talk to it. Each path answers with a canned reply;
// every request is recorded.
#include <QByteArray>
#include <QMap>
#include <QString>

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class QThread;

namespace velquist::test {

class LocalHttpServer {
 public:
  struct Reply {
    int status = 200;
    QByteArray reason = "OK";
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Sent gzip-encoded (with Content-Encoding: gzip) when the client accepts gzip.
    bool gzip_when_accepted = false;
    // Keeps the connection open and never answers (for time-outs).
    bool never_answer = false;
  };
  struct Request {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers;  // names in lower case
  };

  // tls: serve HTTPS with the self-signed loopback certificate of tests/fixtures/tls.
  explicit LocalHttpServer(bool tls = false);
  static std::string tls_certificate_file();
  ~LocalHttpServer();
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  // Paths without a route answer 404.
  void route(const QByteArray& path, Reply reply);
  quint16 port() const { return port_; }
  std::string url(const std::string& path) const;
  std::vector<Request> requests() const;
  // Whether the last reply was sent compressed.
  bool last_reply_gzipped() const;

  // The gzip form of data (header, raw deflate, CRC-32, length).
  static QByteArray gzip(const QByteArray& data);

 private:
  class Worker;
  friend class Worker;
  std::pair<Reply, bool> reply_for(const Request& request);

  bool tls_ = false;
  mutable std::mutex mutex_;
  QMap<QByteArray, Reply> routes_;
  std::vector<Request> requests_;
  bool last_gzipped_ = false;
  quint16 port_ = 0;
  std::unique_ptr<QThread> thread_;
  Worker* worker_ = nullptr;  // lives on thread_
};

}  // namespace velquist::test

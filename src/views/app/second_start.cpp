#include "views/app/second_start.h"

#include "util/log.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace velquist {

namespace {

// Whether the peer of a connected local socket runs as this user.
bool raise_peer_is_this_user(qintptr fd) {
#ifdef __linux__
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::geteuid();
#else
  (void)fd;
  return true;  // the socket's own permissions keep other users out
#endif
}

}  // namespace

std::string raise_socket_path(const std::string& data_dir) {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::weakly_canonical(data_dir, ec);
  if (ec) folder = data_dir;
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(folder.string()), QCryptographicHash::Sha256).toHex().left(16);
  // The user's own runtime folder (XDG_RUNTIME_DIR, else a private folder the toolkit makes for the user).
  const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  const std::string base = runtime.isEmpty() ? std::filesystem::temp_directory_path().string() : runtime.toStdString();
  return (std::filesystem::path(base) / ("velquist-" + std::to_string(::geteuid()) + "-" + digest.toStdString() + ".sock"))
      .string();
}

bool ask_running_program_to_raise(const std::string& socket_path, std::chrono::milliseconds wait) {
  sockaddr_un addr{};
  if (socket_path.size() >= sizeof addr.sun_path) return false;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, socket_path.c_str(), socket_path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  bool raised = false;
  // A full listen queue or no program listening fails at once: the second start never hangs on it.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
    const std::string request = std::string(RaiseServer::REQUEST) + "\n";
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
      const auto deadline = std::chrono::steady_clock::now() + wait;
      std::string answer;
      while (answer.find('\n') == std::string::npos && answer.size() < 64) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char chunk[64];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        answer.append(chunk, std::size_t(n));
      }
      raised = answer == std::string(RaiseServer::ANSWER) + "\n";
    }
  }
  ::close(fd);
  return raised;
}

RaiseServer::RaiseServer(const std::string& socket_path, std::function<void()> raise, QObject* parent)
    : QObject(parent), path_(socket_path), raise_(std::move(raise)), server_(new QLocalServer(this)) {
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  const QString name = QString::fromStdString(path_);
  QLocalServer::removeServer(name);
  if (!server_->listen(name)) {
    // The program runs on; a second start then only says on its standard error that this one runs.
    vlog::warning("VelquistApp: a second start cannot reach this program: {}", server_->errorString().toStdString());
    return;
  }
  connect(server_, &QLocalServer::newConnection, this, &RaiseServer::accept);
  vlog::info("VelquistApp: a second start reaches this program at {}", path_);
}

RaiseServer::~RaiseServer() {
  // Closing removes the socket file.
  server_->close();
}

bool RaiseServer::listening() const { return server_->isListening(); }

void RaiseServer::accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    if (open_connections_ >= MAX_CONNECTIONS || !raise_peer_is_this_user(socket->socketDescriptor())) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    ++open_connections_;
    connect(socket, &QObject::destroyed, this, [this] { --open_connections_; });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read_request(socket); });
    QTimer::singleShot(IDLE_MS, socket, [socket] {
      socket->abort();
      socket->deleteLater();
    });
    if (socket->bytesAvailable() > 0) read_request(socket);
  }
}

void RaiseServer::read_request(QLocalSocket* socket) {
  if (socket->property("answered").toBool()) return;  // one request per connection
  QByteArray request = socket->property("request").toByteArray();
  request += socket->read(MAX_REQUEST_BYTES - request.size());
  socket->setProperty("request", request);
  const qsizetype end = request.indexOf('\n');
  if (end < 0 && request.size() < MAX_REQUEST_BYTES) return;  // more to come
  if (end >= 0 && request.left(end) == REQUEST) {
    socket->setProperty("answered", true);
    if (raise_) raise_();
    socket->write(QByteArray(ANSWER) + "\n");
    socket->disconnectFromServer();
    return;
  }
  vlog::warning("VelquistApp: a request on the raise socket that is not \"{}\" was ignored", REQUEST);
  socket->abort();
  socket->deleteLater();
}

}  // namespace velquist

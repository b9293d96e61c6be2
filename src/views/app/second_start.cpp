#include "views/app/second_start.h"

#include "util/log.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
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
  return (std::filesystem::path(user_runtime_folder()) / (runtime_file_stem(data_dir) + ".sock")).string();
}

std::vector<std::string> raise_socket_paths(const std::string& data_dir,
                                            const std::optional<std::string>& holder_note) {
  std::vector<std::string> paths;
  const std::string own = raise_socket_path(data_dir);
  // Only this data folder's socket: the note is what the holder wrote, and the token goes to none other.
  if (holder_note && std::filesystem::path(*holder_note).is_absolute() &&
      std::filesystem::path(*holder_note).filename() == std::filesystem::path(own).filename()) {
    paths.push_back(*holder_note);
  }
  if (paths.empty() || paths.front() != own) paths.push_back(own);
  return paths;
}

bool usable_activation_token(const std::string& token) {
  if (token.empty() || token.size() > MAX_ACTIVATION_TOKEN_BYTES) return false;
  for (const char c : token) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return false;
  }
  return true;
}

std::string desktop_activation_token(const EnvLookup& env) {
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    if (auto token = env(name)) return usable_activation_token(*token) ? *token : std::string();
  }
  return {};
}

namespace {

// NotListening: nothing took the connection (no socket, one left by a program that ended, a full queue).
enum class RaiseAnswer { Raised, ClosedUnanswered, NoAnswer, NotListening };

// One request on a new connection to a program of this user.
RaiseAnswer ask_to_raise_once(const std::string& socket_path, const std::string& request,
                              std::chrono::milliseconds wait) {
  sockaddr_un addr{};
  if (socket_path.size() >= sizeof addr.sun_path) return RaiseAnswer::NoAnswer;
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, socket_path.c_str(), socket_path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return RaiseAnswer::NoAnswer;
  RaiseAnswer result = RaiseAnswer::NoAnswer;
  // A full listen queue or no program listening fails at once: the second start never hangs on it.
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    result = RaiseAnswer::NotListening;
  } else if (raise_peer_is_this_user(fd) &&
             ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::string answer;
    bool closed = false;
    while (answer.find('\n') == std::string::npos && answer.size() < 64) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd p{fd, POLLIN, 0};
      const int ready = ::poll(&p, 1, int(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      char chunk[64];
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        closed = true;
        break;
      }
      answer.append(chunk, std::size_t(n));
    }
    if (answer == std::string(RaiseServer::ANSWER) + "\n") {
      result = RaiseAnswer::Raised;
    } else if (closed && answer.empty()) {
      result = RaiseAnswer::ClosedUnanswered;
    }
  }
  ::close(fd);
  return result;
}

RaiseAnswer ask_to_raise(const std::string& socket_path, const std::string& activation_token,
                         std::chrono::milliseconds wait) {
  const std::string plain = std::string(RaiseServer::REQUEST) + "\n";
  if (!usable_activation_token(activation_token)) return ask_to_raise_once(socket_path, plain, wait);
  const RaiseAnswer answer =
      ask_to_raise_once(socket_path, std::string(RaiseServer::REQUEST) + " " + activation_token + "\n", wait);
  // A program of an earlier version drops a request with a token unanswered at once.
  return answer == RaiseAnswer::ClosedUnanswered ? ask_to_raise_once(socket_path, plain, wait) : answer;
}

}  // namespace

bool ask_running_program_to_raise(const std::string& socket_path, const std::string& activation_token,
                                  std::chrono::milliseconds wait) {
  return ask_to_raise(socket_path, activation_token, wait) == RaiseAnswer::Raised;
}

bool live_process_of_this_user(long pid) {
  if (pid <= 0) return false;
  if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) return false;
#ifdef __linux__
  struct stat st {};
  // Where the process table cannot be read, the process is taken to be this user's: the socket's peer is
  // checked all the same.
  if (::stat(("/proc/" + std::to_string(pid)).c_str(), &st) == 0) return st.st_uid == ::geteuid();
  return true;
#else
  return ::kill(pid_t(pid), 0) == 0;
#endif
}

bool hand_over_to_running_program(const std::string& data_dir, const DataFolderInUse& in_use,
                                  const std::string& activation_token, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  FolderLock::Holder holder = in_use.holder();
  bool told = false;
  for (;;) {
    for (const std::string& socket : raise_socket_paths(data_dir, holder.note)) {
      switch (ask_to_raise(socket, activation_token, RAISE_ANSWER_WAIT)) {
        case RaiseAnswer::Raised:
          return true;
        case RaiseAnswer::NotListening:
          continue;
        case RaiseAnswer::ClosedUnanswered:
        case RaiseAnswer::NoAnswer:
          // A program listens there and did not raise its window: waiting changes nothing.
          return false;
      }
    }
    // Only a program that is still starting opens its socket later.
    if (holder.pid && !live_process_of_this_user(*holder.pid)) return false;
    if (std::chrono::steady_clock::now() + RAISE_SOCKET_POLL > deadline) return false;
    if (!told) {
      told = true;
      vlog::info("VelquistApp: the program holding the data folder{} does not listen yet; waiting up to {} ms for it",
                 holder.pid ? " (process " + std::to_string(*holder.pid) + ")" : std::string(), wait.count());
    }
    std::this_thread::sleep_for(RAISE_SOCKET_POLL);
    // A holder that has only just taken the lock writes its id and where it listens after.
    FolderLock::Holder now = FolderLock::read_holder(in_use.lock_file());
    if (now.pid) holder = std::move(now);
  }
}

void activate_raised_window(QWindow& window, const std::string& activation_token) {
  const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
  if (!wayland || activation_token.empty()) {
    window.requestActivate();
    return;
  }
  // Read (and cleared) by the toolkit's Wayland shell within the request; cleared here too where the
  // compositor offers no activation, so that no program started later inherits it.
  qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(activation_token));
  window.requestActivate();
  qunsetenv("XDG_ACTIVATION_TOKEN");
  vlog::info("VelquistApp: the window asked the compositor to activate it with the second start's token");
}

RaiseServer::RaiseServer(const std::string& socket_path, std::function<void(const std::string&)> raise, QObject* parent)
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
  // Closing removes the socket file. Its connections go with it, while the list they leave still exists.
  server_->close();
  delete server_;
}

bool RaiseServer::listening() const { return server_->isListening(); }

void RaiseServer::accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    if (!raise_peer_is_this_user(socket->socketDescriptor())) {
      socket->abort();
      socket->deleteLater();
      continue;
    }
    if (open_.size() >= std::size_t(MAX_CONNECTIONS)) {
      // Idle ones must not shut out a real second start, which says its line at once: the oldest goes.
      QLocalSocket* oldest = open_.front();
      forget(oldest);
      oldest->abort();
      oldest->deleteLater();
    }
    open_.push_back(socket);
    connect(socket, &QObject::destroyed, this, [this, socket] { forget(socket); });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read_request(socket); });
    QTimer::singleShot(IDLE_MS, socket, [this, socket] {
      forget(socket);
      socket->abort();
      socket->deleteLater();
    });
    if (socket->bytesAvailable() > 0) read_request(socket);
  }
}

void RaiseServer::forget(QLocalSocket* socket) {
  const auto it = std::find(open_.begin(), open_.end(), socket);
  if (it != open_.end()) open_.erase(it);
}

void RaiseServer::read_request(QLocalSocket* socket) {
  if (socket->property("answered").toBool()) return;  // one request per connection
  QByteArray request = socket->property("request").toByteArray();
  request += socket->read(MAX_REQUEST_BYTES - request.size());
  socket->setProperty("request", request);
  const qsizetype end = request.indexOf('\n');
  if (end < 0 && request.size() < MAX_REQUEST_BYTES) return;  // more to come
  const QByteArray line = end >= 0 ? request.left(end) : QByteArray();
  const QByteArray with_token = QByteArray(REQUEST) + ' ';
  if (line == REQUEST || line.startsWith(with_token)) {
    std::string token = line.mid(with_token.size()).toStdString();
    if (!token.empty() && !usable_activation_token(token)) {
      // The raise still happens; only the token is left out.
      vlog::warning("VelquistApp: a second start's activation token is no usable token ({} bytes) and was left out",
                    token.size());
      token.clear();
    }
    socket->setProperty("answered", true);
    // No newcomer may drop it before its answer is out; it goes once the second start has read it.
    forget(socket);
    if (raise_) raise_(token);
    socket->write(QByteArray(ANSWER) + "\n");
    socket->disconnectFromServer();
    return;
  }
  vlog::warning("VelquistApp: a request on the raise socket that is not \"{}\" was ignored", REQUEST);
  forget(socket);
  socket->abort();
  socket->deleteLater();
}

}  // namespace velquist

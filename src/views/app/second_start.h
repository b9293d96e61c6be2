#pragma once
// A second start on a data folder the running program holds brings the running program's window to the
// front instead of opening nothing: the running program listens on a local socket, and the second start
// asks it, before it ends as it always did.
//
// The socket lives in the user's runtime folder (its own, mode 0700), is named after the user and the data
// folder, and takes connections from the same user only. A connection says "raise" and a line break and
// nothing else; the answer is "raised" and a line break. Anything else is dropped unanswered, so whatever
// connects can do nothing but bring the window up.
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <string>

class QLocalServer;
class QLocalSocket;

namespace velquist {

// The socket's path for this user and the data folder (canonical when it exists).
std::string raise_socket_path(const std::string& data_dir);

// Asks the program that holds the data folder to bring its window up; true once it answered that it did
// (within `wait`). Blocking, plain system calls: runs before the toolkit exists.
// The wait is long enough for a program busy starting up to answer, which a user takes as the answer.
bool ask_running_program_to_raise(const std::string& socket_path,
                                  std::chrono::milliseconds wait = std::chrono::milliseconds(10000));

// The running program's end. GUI thread.
class RaiseServer : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* REQUEST = "raise";
  static constexpr const char* ANSWER = "raised";
  static constexpr int MAX_CONNECTIONS = 4;      // at once; more wait in the listen queue
  static constexpr int MAX_REQUEST_BYTES = 16;   // "raise\n" and no more
  static constexpr int IDLE_MS = 2000;           // a connection that says nothing is closed after this

  // Listens on the path (a socket left there by a program that ended without cleaning up is replaced:
  // the caller holds the data folder, so no other program uses it). `raise` runs for every request.
  RaiseServer(const std::string& socket_path, std::function<void()> raise, QObject* parent = nullptr);
  ~RaiseServer() override;

  bool listening() const;

 private:
  void accept();
  void read_request(QLocalSocket* socket);

  std::string path_;
  std::function<void()> raise_;
  QLocalServer* server_ = nullptr;
  int open_connections_ = 0;
};

}  // namespace velquist

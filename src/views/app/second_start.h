#pragma once
// A second start on a data folder the running program holds brings the running program's window to the
// front instead of opening nothing: the running program listens on a local socket, and the second start
// asks it, before it ends as it always did.
//
// The socket lives in the user's runtime folder (its own, mode 0700), is named after the user and the data
// folder, and takes connections from the same user only; the running program writes its path into the lock
// that holds the data folder, so a second start whose runtime folder is another one (another login of the
// same user, a terminal with other variables) still finds it. A connection says "raise", optionally a space
// and the desktop's activation token of the second start, and a line break, and nothing else; the answer is
// "raised" and a line break. Anything else is dropped unanswered, so whatever connects can do nothing but
// bring the window up.
#include "views/app/startup.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLocalServer;
class QLocalSocket;
class QWindow;

namespace velquist {

// The socket's path for this user and the data folder, in this process's runtime folder.
std::string raise_socket_path(const std::string& data_dir);

// Where a second start looks for the running program, in order: the socket the lock's holder named (when it
// is this data folder's socket), then the one in this process's runtime folder.
std::vector<std::string> raise_socket_paths(const std::string& data_dir, const std::optional<std::string>& holder_note);

// The longest activation token passed on; a longer one is none the desktop hands out.
inline constexpr std::size_t MAX_ACTIVATION_TOKEN_BYTES = 512;

// The desktop's token that lets the running program's window come to the front (Wayland's
// XDG_ACTIVATION_TOKEN, else the start-up id DESKTOP_STARTUP_ID, which some launchers set to the same token);
// empty when there is none or it is no usable token (empty, longer than the bound, or with a control
// character).
std::string desktop_activation_token(const EnvLookup& env = process_environment);
bool usable_activation_token(const std::string& token);

// Asks the program that holds the data folder to bring its window up, passing the token (may be empty); true
// once it answered that it did (within `wait`). Only a program of this user is asked. A program of an earlier
// version, which knows no token, is asked again without it. Blocking, plain system calls: runs before the
// toolkit exists. The wait is long enough for a program busy starting up to answer, which a user takes as the
// answer.
inline constexpr std::chrono::milliseconds RAISE_ANSWER_WAIT{10000};
bool ask_running_program_to_raise(const std::string& socket_path, const std::string& activation_token = {},
                                  std::chrono::milliseconds wait = RAISE_ANSWER_WAIT);

// How long a second start waits for the program holding the data folder to listen: it takes the lock a
// moment before it opens its socket (longer on a slow machine), and a double-click in the desktop's menu
// starts the program twice within that moment. Asked again every RAISE_SOCKET_POLL meanwhile.
inline constexpr std::chrono::milliseconds RAISE_SOCKET_WAIT{5000};
inline constexpr std::chrono::milliseconds RAISE_SOCKET_POLL{50};

// Hands a second start over to the program holding the data folder: asks it to raise its window (as
// ask_running_program_to_raise) where raise_socket_paths finds it. While no socket there listens yet and the
// holder is a live process of this user (or has not written its process id yet), it reads the lock again
// (the holder may write where it listens only now) and asks again until `wait` has passed. True once the
// window came up.
bool hand_over_to_running_program(const std::string& data_dir, const DataFolderInUse& in_use,
                                  const std::string& activation_token,
                                  std::chrono::milliseconds wait = RAISE_SOCKET_WAIT);

// Whether the process runs, as this user.
bool live_process_of_this_user(long pid);

// Brings the window to the front with the second start's token. The toolkit's Wayland shell takes a token
// only from XDG_ACTIVATION_TOKEN in the environment when the window asks to be activated, and clears it
// there; X11 and the other window systems take none and activate the window as before. GUI thread.
void activate_raised_window(QWindow& window, const std::string& activation_token);

// The running program's end. GUI thread.
class RaiseServer : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* REQUEST = "raise";
  static constexpr const char* ANSWER = "raised";
  // Open at once. A connection that says nothing holds its place until IDLE_MS has passed or a newcomer
  // needs it: past the bound, the one open longest is dropped for the newcomer, so a second start is
  // answered however many idle connections another program of this user holds.
  static constexpr int MAX_CONNECTIONS = 16;
  // "raise", a space, the token and a line break, and no more.
  static constexpr int MAX_REQUEST_BYTES = int(MAX_ACTIVATION_TOKEN_BYTES) + 7;
  static constexpr int IDLE_MS = 2000;  // a connection that says nothing is closed after this

  // Listens on the path (a socket left there by a program that ended without cleaning up is replaced:
  // the caller holds the data folder, so no other program uses it). `raise` runs for every request, with
  // the second start's activation token (empty when it sent none or none that is usable).
  RaiseServer(const std::string& socket_path, std::function<void(const std::string& activation_token)> raise,
              QObject* parent = nullptr);
  ~RaiseServer() override;

  bool listening() const;

 private:
  void accept();
  void read_request(QLocalSocket* socket);
  // Forgets the connection (answered, refused or dropped): it holds no place any more.
  void forget(QLocalSocket* socket);

  std::string path_;
  std::function<void(const std::string&)> raise_;
  QLocalServer* server_ = nullptr;
  std::vector<QLocalSocket*> open_;  // in the order they came
};

}  // namespace velquist

// The running program's raise socket on loopback's local kind (a Unix socket in a temporary folder): a
// second start's "raise" brings the window up and is answered; anything else that connects changes
// nothing and gets no answer.
#include "support/scoped_env.h"
#include "support/wait.h"
#include "views/app/second_start.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace velquist;
using namespace std::chrono_literals;

namespace second_start_test {

// Connects, sends the bytes, ends its side and reads until the other end closes; what came back.
std::string exchange(const std::string& path, const std::string& request) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  std::string answer;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
    (void)!::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);  // nothing more: the server decides on what it has
    char chunk[64];
    for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;) answer.append(chunk, std::size_t(n));
  }
  ::close(fd);
  return answer;
}

// Runs blocking on a worker while the GUI thread serves; the result once it is there.
template <typename T>
T served(std::future<T> result) {
  EXPECT_TRUE(test::wait_until([&] { return result.wait_for(0s) == std::future_status::ready; }, 10s, "the answer"));
  return result.get();
}

TEST(SecondStart, ARaiseRequestIsAnsweredAndNothingElseHasAnEffect) {
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/raise.sock";
  int raised = 0;
  RaiseServer server(path, [&raised] { ++raised; });
  ASSERT_TRUE(server.listening());

  struct Case {
    std::string request;
    std::string answer;
  };
  const std::vector<Case> cases{
      {"nav exit\n", ""},
      {"RAISE\n", ""},
      {"raise now\n", ""},
      {"raise", ""},  // closed before the line ended
      {std::string(100, 'r'), ""},
      {"raise\n", "raised\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(served(std::async(std::launch::async, exchange, path, c.request)), c.answer);
  }
  EXPECT_EQ(raised, 1) << "only the one request raised the window";

  // A second start asks as the program does, and learns that it worked.
  EXPECT_TRUE(served(std::async(std::launch::async, [path] { return ask_running_program_to_raise(path); })));
  EXPECT_EQ(raised, 2);
}

TEST(SecondStart, NoProgramListeningIsAnsweredAtOnceAndTheSocketIsPerDataFolder) {
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/raise.sock";
  EXPECT_FALSE(ask_running_program_to_raise(path));
  {
    RaiseServer server(path, [] {});
    ASSERT_TRUE(server.listening());
  }
  EXPECT_FALSE(ask_running_program_to_raise(path)) << "the socket went with its program";

  // In the user's own runtime folder, named after the user and the data folder.
  QTemporaryDir runtime;  // made for this user alone, as a runtime folder is
  test::ScopedEnv env;
  env.set("XDG_RUNTIME_DIR", runtime.path().toStdString().c_str());
  const std::string data = dir.path().toStdString();
  EXPECT_EQ(raise_socket_path(data).rfind(runtime.path().toStdString() + "/", 0), 0u) << raise_socket_path(data);
  EXPECT_EQ(raise_socket_path(data), raise_socket_path(data + "/."));
  EXPECT_NE(raise_socket_path(data), raise_socket_path(data + "/other"));
  EXPECT_NE(raise_socket_path(data).find("velquist-" + std::to_string(::geteuid()) + "-"), std::string::npos);
}

}  // namespace second_start_test

// The running program's raise socket on loopback's local kind (a Unix socket in a temporary folder): a
// second start's "raise" (with the desktop's activation token or without) brings the window up and is
// answered; anything else that connects changes nothing and gets no answer. Where a second start looks
// for the socket, and which token it passes.
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/wait.h"
#include "views/app/second_start.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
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
  std::vector<std::string> raised;  // the token of each raise
  RaiseServer server(path, [&raised](const std::string& token) { raised.push_back(token); });
  ASSERT_TRUE(server.listening());

  const std::string longest(MAX_ACTIVATION_TOKEN_BYTES, 't');
  struct Case {
    std::string request;
    std::optional<std::string> raised_with;  // no value: not raised, nothing answered
  };
  const std::vector<Case> cases{
      {"nav exit\n", std::nullopt},
      {"RAISE\n", std::nullopt},
      {"raised\n", std::nullopt},
      {"raise", std::nullopt},  // closed before the line ended
      {std::string(100, 'r'), std::nullopt},
      {"raise " + longest + "x\n", std::nullopt},  // longer than any request
      {"raise\n", ""},
      {"raise \n", ""},
      {"raise wayland-token:7f3a\n", "wayland-token:7f3a"},
      {"raise gnome-shell/Velquist App/4711-0-host_TIME1234\n", "gnome-shell/Velquist App/4711-0-host_TIME1234"},
      {"raise " + longest + "\n", longest},
      {"raise bell\x07\n", ""},  // the raise still happens; the token that is none is left out
      {"raise \x7f\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.substr(0, 40));
    const std::size_t before = raised.size();
    EXPECT_EQ(served(std::async(std::launch::async, exchange, path, c.request)), c.raised_with ? "raised\n" : "");
    ASSERT_EQ(raised.size(), before + (c.raised_with ? 1 : 0));
    if (c.raised_with) {
      EXPECT_EQ(raised.back(), *c.raised_with);
    }
  }

  // A second start asks as the program does, with its token or none, and learns that it worked.
  EXPECT_TRUE(served(std::async(std::launch::async, [path] { return ask_running_program_to_raise(path); })));
  EXPECT_TRUE(served(std::async(std::launch::async, [path] { return ask_running_program_to_raise(path, "t-1"); })));
  EXPECT_TRUE(served(std::async(std::launch::async, [path] { return ask_running_program_to_raise(path, "bad\n"); })));
  ASSERT_GE(raised.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(raised.end() - 3, raised.end()), (std::vector<std::string>{"", "t-1", ""}));
}

// A program of an earlier version knows "raise" alone and closes on anything else at once: the second start
// asks it again without the token, and its window comes up all the same.
TEST(SecondStart, AProgramThatKnowsNoTokenIsAskedAgainWithoutIt) {
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/raise.sock";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  // As that program answered: one line, "raise" alone, else closed unanswered.
  auto earlier = std::async(std::launch::async, [listener] {
    std::vector<std::string> requests;
    for (int i = 0; i < 2; ++i) {
      const int fd = ::accept(listener, nullptr, nullptr);
      if (fd < 0) break;
      std::string line;
      char c = 0;
      while (line.size() < 16 && ::recv(fd, &c, 1, 0) == 1 && c != '\n') line += c;
      requests.push_back(line);
      if (line == "raise") (void)!::send(fd, "raised\n", 7, MSG_NOSIGNAL);
      ::close(fd);
      if (line == "raise") break;
    }
    return requests;
  });
  EXPECT_TRUE(ask_running_program_to_raise(path, "token-2"));
  if (earlier.wait_for(10s) != std::future_status::ready) {
    ::shutdown(listener, SHUT_RDWR);  // wakes the accept: the test fails without hanging
    ADD_FAILURE() << "the second start asked fewer than twice";
  }
  const std::vector<std::string> requests = earlier.get();
  ::close(listener);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].substr(0, 6), "raise ") << "the token was offered first";
  EXPECT_EQ(requests[1], "raise");
}

// A second start waits for a program that holds the data folder but does not listen yet only while that
// program runs, as this user.
TEST(SecondStart, AHolderThatIsGoneIsNotWaitedFor) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::vector<std::pair<long, bool>> cases{{::getpid(), true}, {child, false}, {0, false}, {-1, false}};
  for (const auto& [pid, live] : cases) EXPECT_EQ(live_process_of_this_user(pid), live) << pid;

  QTemporaryDir dir;
  const std::string data = dir.path().toStdString();
  const DataFolderInUse in_use("held", data + "/velquist.lock", FolderLock::Holder{child, data + "/raise.sock"});
  test::LogCapture log;
  EXPECT_FALSE(hand_over_to_running_program(data, in_use, ""));
  EXPECT_EQ(log.count_containing("does not listen yet"), 0u) << "not waited for";
}

TEST(SecondStart, TheDesktopsActivationTokenIsPassedWhenItIsOne) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string token;
  };
  const std::string longest(MAX_ACTIVATION_TOKEN_BYTES, 'k');
  const std::vector<Case> cases{
      {{}, ""},
      {{{"XDG_ACTIVATION_TOKEN", "kwin-12"}}, "kwin-12"},
      {{{"DESKTOP_STARTUP_ID", "host-4711_TIME99"}}, "host-4711_TIME99"},
      {{{"XDG_ACTIVATION_TOKEN", "kwin-12"}, {"DESKTOP_STARTUP_ID", "host-4711_TIME99"}}, "kwin-12"},
      {{{"XDG_ACTIVATION_TOKEN", longest}}, longest},
      {{{"XDG_ACTIVATION_TOKEN", longest + "k"}}, ""},
      {{{"XDG_ACTIVATION_TOKEN", "two\nlines"}, {"DESKTOP_STARTUP_ID", "host-4711_TIME99"}}, ""},
      {{{"DESKTOP_STARTUP_ID", "tab\there"}}, ""},
  };
  for (const auto& c : cases) {
    const EnvLookup env = [&c](const char* name) -> std::optional<std::string> {
      const auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(desktop_activation_token(env), c.token) << c.env.size() << " variables, token " << c.token.size();
  }
}


TEST(SecondStart, NoProgramListeningIsAnsweredAtOnceAndTheSocketIsPerDataFolder) {
  QTemporaryDir dir;
  const std::string path = dir.path().toStdString() + "/raise.sock";
  EXPECT_FALSE(ask_running_program_to_raise(path));
  {
    RaiseServer server(path, [](const std::string&) {});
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

  // A second start looks where the lock's holder said it listens (another runtime folder) first, when that
  // is this data folder's socket, then in its own runtime folder.
  const std::string own = raise_socket_path(data);
  const std::string theirs = "/run/user/elsewhere/" + std::filesystem::path(own).filename().string();
  struct Case {
    std::optional<std::string> note;
    std::vector<std::string> paths;
  };
  const std::vector<Case> cases{
      {std::nullopt, {own}},
      {own, {own}},
      {theirs, {theirs, own}},
      {raise_socket_path(data + "/other"), {own}},   // another data folder's socket
      {"/run/user/elsewhere/other.sock", {own}},
      {std::filesystem::path(own).filename().string(), {own}},  // not a path at all
  };
  for (const auto& c : cases) EXPECT_EQ(raise_socket_paths(data, c.note), c.paths) << c.note.value_or("no note");
}

}  // namespace second_start_test

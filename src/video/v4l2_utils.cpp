#include "video/v4l2_utils.h"

#include "util/log.h"
#include "util/sync.h"
#include "util/system_text.h"
#include "util/threadutil.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace velquist::video {

namespace {

using V4l2Clock = std::chrono::steady_clock;

// Waits for the child to end until the deadline; whether it was reaped.
bool v4l2_reap_until(pid_t pid, V4l2Clock::time_point deadline) {
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno != EINTR)) return true;  // ended, or not ours to wait for any more
    if (V4l2Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

// Ends the tool and everything it started (its process group): SIGTERM, then SIGKILL after the grace. One
// that outlives even that (stuck in a driver) is reaped by a thread of its own whenever it ends.
void v4l2_end_tool(pid_t pid, double grace) {
  ::kill(-pid, SIGTERM);
  if (v4l2_reap_until(pid, V4l2Clock::now() + to_duration(grace))) return;
  ::kill(-pid, SIGKILL);
  if (v4l2_reap_until(pid, V4l2Clock::now() + to_duration(grace))) return;
  vlog::warning("v4l2_utils: the tool (process {}) did not end on SIGKILL; reaping it when it does", pid);
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    safe_thread_exit();
  }).detach();
}

int v4l2_ms_until(V4l2Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - V4l2Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left + 1, 60 * 60 * 1000));
}

// Runs the tool found on PATH with the arguments (no shell), in a process group of its own; its standard
// output followed by its standard error. Throws when it cannot be started or does not end within the
// time-out, after ending it.
std::string run_tool(const std::vector<std::string>& argv, const ToolLimits& limits) {
  const auto deadline = V4l2Clock::now() + to_duration(limits.timeout);
  int out_pipe[2];
  int err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error(system_error_text(errno));
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    throw std::runtime_error(system_error_text(errno));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Its own process group, so that ending it ends what it started; SIGTERM at its default and nothing
  // blocked, whatever this process does with them.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  posix_spawnattr_setsigdefault(&attr, &term);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (rc != 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    throw std::runtime_error(argv[0] + ": " + system_error_text(rc));
  }
  std::string out;
  std::string err;
  std::array<pollfd, 2> fds{{{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}}};
  int open_count = 2;
  char buf[4096];
  bool timed_out = false;
  while (open_count > 0) {
    const int wait_ms = v4l2_ms_until(deadline);
    const int r = wait_ms == 0 ? 0 : poll(fds.data(), fds.size(), wait_ms);
    if (r < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (r == 0) {
      timed_out = true;
      break;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        (i == 0 ? out : err).append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  for (auto& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
  // A tool that closed its output may still not end.
  if (timed_out || !v4l2_reap_until(pid, deadline)) {
    v4l2_end_tool(pid, limits.kill_grace);
    throw std::runtime_error(fmt::format("{} did not finish within {:g} s; ended it", argv[0], limits.timeout));
  }
  return out + err;
}

}  // namespace

bool device_caps_can_capture(const std::string& tool_output) {
  // The first "Device Caps", blanks, ":", blanks, then its value up to the next blank.
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  const std::string_view out(tool_output);
  const std::string_view label = "Device Caps";
  std::string token;
  for (std::size_t at = out.find(label); at != std::string_view::npos && token.empty(); at = out.find(label, at + 1)) {
    std::size_t i = at + label.size();
    while (i < out.size() && blank(out[i])) ++i;
    if (i >= out.size() || out[i] != ':') continue;
    ++i;
    while (i < out.size() && blank(out[i])) ++i;
    std::size_t end = i;
    while (end < out.size() && !blank(out[end])) ++end;
    token = std::string(out.substr(i, end - i));
  }
  if (token.empty()) throw std::runtime_error("no Device Caps in the tool's output");
  std::size_t used = 0;
  unsigned long value = 0;
  try {
    value = std::stoul(token, &used, 16);  // accepts the 0x prefix too
  } catch (const std::exception&) {
    throw std::runtime_error("Device Caps is not a number: " + token);
  }
  if (used != token.size()) throw std::runtime_error("Device Caps is not a number: " + token);
  return (value & V4L2_CAP_VIDEO_CAPTURE) != 0;
}

bool has_video_capture_capability(const std::string& device, ToolLimits limits) {
  try {
    return device_caps_can_capture(run_tool({"v4l2-ctl", "-D", "-d", device}, limits));
  } catch (const std::exception& e) {
    vlog::error("v4l2_utils: has_video_capture_capability function: {}", vlog::escape_controls(e.what()));
    return false;
  }
}

}  // namespace velquist::video

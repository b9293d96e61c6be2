#include "video/v4l2_utils.h"

#include "util/log.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace velquist::video {

namespace {

// Runs the tool found on PATH with the arguments (no shell); its standard output followed by its
// standard error. Throws when it cannot be started.
std::string run_tool(const std::vector<std::string>& argv) {
  int out_pipe[2];
  int err_pipe[2];
  if (pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error(std::strerror(errno));
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    throw std::runtime_error(std::strerror(errno));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (rc != 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    throw std::runtime_error(argv[0] + ": " + std::strerror(rc));
  }
  std::string out;
  std::string err;
  std::array<pollfd, 2> fds{{{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}}};
  int open_count = 2;
  char buf[4096];
  while (open_count > 0) {
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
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
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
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

bool has_video_capture_capability(const std::string& device) {
  try {
    return device_caps_can_capture(run_tool({"v4l2-ctl", "-D", "-d", device}));
  } catch (const std::exception& e) {
    vlog::error("v4l2_utils: has_video_capture_capability function: {}", vlog::escape_controls(e.what()));
    return false;
  }
}

}  // namespace velquist::video

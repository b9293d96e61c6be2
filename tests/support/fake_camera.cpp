#include "support/fake_camera.h"
#include "support/test_paths.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "util/log.h"
#include "video/media_source.h"

extern char** environ;

namespace velquist::test {

namespace {

// Starts the ffmpeg tool; its standard output goes to out_fd (when >= 0). Returns the pid or -1.
pid_t spawn_ffmpeg(const std::vector<std::string>& args, int out_fd) {
  std::vector<std::string> all = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out_fd);
  }
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

std::string option(AVDictionary* d, const char* key, const std::string& fallback) {
  const AVDictionaryEntry* e = av_dict_get(d, key, nullptr, 0);
  return e ? e->value : fallback;
}

// A second of the test picture at a camera's size and rate, as MJPEG or as yuv420p frames (y4m).
std::string camera_clip(const std::string& size, const std::string& rate, bool raw) {
  const std::filesystem::path dir = std::filesystem::path(VELQUIST_BUILD_DIR) / "test-media";
  std::filesystem::create_directories(dir);
  const std::string path = (dir / ("camera_" + size + "_" + rate + (raw ? ".y4m" : ".mjpeg"))).string();
  if (std::filesystem::exists(path)) return path;
  const std::string tmp = path + "." + std::to_string(getpid()) + (raw ? ".part.y4m" : ".part.mjpeg");
  std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=" + rate + ":duration=1"};
  if (raw) {
    args.insert(args.end(), {"-pix_fmt", "yuv420p", "-f", "yuv4mpegpipe", tmp});
  } else {
    args.insert(args.end(), {"-q:v", "5", "-f", "mjpeg", tmp});
  }
  if (!run_ffmpeg(args)) return {};
  std::filesystem::rename(tmp, path);
  return path;
}

}  // namespace

bool run_ffmpeg(const std::vector<std::string>& args) {
  const pid_t pid = spawn_ffmpeg(args, -1);
  if (pid < 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool make_index_clip(const std::string& path, int frames, int fps, int width, int height) {
  if (std::filesystem::exists(path)) return true;
  // Test programs may run at once: each writes its own file and the rename keeps one whole clip.
  const std::string tmp = path + "." + std::to_string(getpid()) + ".part.mp4";
  const std::string src = "nullsrc=size=" + std::to_string(width) + "x" + std::to_string(height) +
                          ":rate=" + std::to_string(fps) + ",geq=lum='16+10*N':cb=128:cr=128";
  const bool ok = run_ffmpeg({"-f", "lavfi", "-i", src, "-frames:v", std::to_string(frames), "-c:v", "libx264",
                              "-pix_fmt", "yuv420p", "-crf", "1", "-g", "5", tmp});
  if (!ok) return false;
  std::filesystem::rename(tmp, path);
  return true;
}

bool make_test_clip(const std::string& path, double seconds, int fps, bool audio, int width, int height) {
  if (std::filesystem::exists(path)) return true;
  const std::string tmp = path + "." + std::to_string(getpid()) + ".part.mp4";
  const std::string duration = std::to_string(seconds);
  std::vector<std::string> args = {"-f", "lavfi", "-i",
                                   "testsrc=size=" + std::to_string(width) + "x" + std::to_string(height) +
                                       ":rate=" + std::to_string(fps) + ":duration=" + duration};
  if (audio) {
    args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=" + duration});
  }
  args.insert(args.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-preset", "ultrafast"});
  if (audio) args.insert(args.end(), {"-c:a", "aac", "-b:a", "64k"});
  args.push_back(tmp);
  if (!run_ffmpeg(args)) return false;
  std::filesystem::rename(tmp, path);
  return true;
}

bool make_chirp_clip(const std::string& path, double seconds) {
  if (std::filesystem::exists(path)) return true;
  const std::string tmp = path + "." + std::to_string(getpid()) + ".part.mp4";
  const std::string duration = std::to_string(seconds);
  // The phase of 300 t + 100 t^2 turns at 300 + 200 t per second.
  if (!run_ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=" + duration, "-f", "lavfi", "-i",
                   "aevalsrc=sin(2*PI*(300*t+100*t*t)):s=48000:d=" + duration, "-c:v", "libx264", "-pix_fmt",
                   "yuv420p", "-preset", "ultrafast", "-c:a", "aac", "-b:a", "96k", tmp})) {
    return false;
  }
  std::filesystem::rename(tmp, path);
  return true;
}

int index_of_grey(int grey) { return static_cast<int>(std::lround(grey * 219.0 / 255.0 / 10.0)); }

FakeCamera::FakeCamera(Format format) : format_(format) {
  video::set_capture_opener([this](const std::string& device, AVDictionary** options, AVIOInterruptCB interrupt,
                                   std::string& error) -> video::CaptureHandle {
    Request req{device, {}};
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(*options, "", e, AV_DICT_IGNORE_SUFFIX))) req.options[e->key] = e->value;
    const std::string size = option(*options, "video_size", "1280x720");
    const std::string rate = option(*options, "framerate", "30");
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(req);
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
      error = "no pipe";
      return {};
    }
    const bool raw = format_ == Format::yuv420p;
    // One second of picture is made once per size; serving it in a loop at real time costs little.
    const std::string clip = camera_clip(size, rate, raw);
    if (clip.empty()) {
      ::close(fds[0]);
      ::close(fds[1]);
      error = "the ffmpeg tool made no camera picture";
      return {};
    }
    std::vector<std::string> args = {"-re", "-stream_loop", "-1"};
    if (!raw) args.insert(args.end(), {"-framerate", rate});  // a y4m stream carries its own rate
    args.insert(args.end(), {"-i", clip});
    // MJPEG is passed through as it is; raw pictures are handed on as they come (y4m takes no copy).
    if (raw) {
      args.insert(args.end(), {"-pix_fmt", "yuv420p", "-f", "yuv4mpegpipe", "pipe:1"});
    } else {
      args.insert(args.end(), {"-c", "copy", "-f", "mjpeg", "pipe:1"});
    }
    const pid_t pid = spawn_ffmpeg(args, fds[1]);
    ::close(fds[1]);
    if (pid < 0) {
      ::close(fds[0]);
      error = "the ffmpeg tool did not start";
      return {};
    }
    const int fd = fds[0];
    auto on_close = [this, pid, fd] {
      // The camera goes away at once (a gentle stop would make the tool finish its stream into a pipe
      // nobody reads).
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      ::close(fd);
      std::lock_guard lock(mutex_);
      --open_;
    };
    {
      std::lock_guard lock(mutex_);
      ++open_;
    }
    AVFormatContext* ctx = avformat_alloc_context();
    ctx->interrupt_callback = interrupt;
    // The device's own options mean nothing to a pipe; what the camera delivers is fixed here.
    av_dict_set(options, "protocol_whitelist", "pipe", 0);
    av_dict_set(options, "video_size", nullptr, 0);
    av_dict_set(options, "input_format", nullptr, 0);
    av_dict_set(options, "framerate", nullptr, 0);
    // Unbuffered reads suit a device; on a pipe they would lose the bytes FFmpeg peeks at when it opens.
    av_dict_set(options, "avioflags", nullptr, 0);
    // A device tells its format at once; a pipe is probed, briefly, as a live stream must not wait long.
    av_dict_set(options, "analyzeduration", "200000", 0);
    av_dict_set(options, "probesize", "1000000", 0);
    const AVInputFormat* fmt = av_find_input_format(raw ? "yuv4mpegpipe" : "mjpeg");
    const std::string url = "pipe:" + std::to_string(fd);
    const int rc = avformat_open_input(&ctx, url.c_str(), fmt, options);
    if (rc < 0) {
      error = video::error_text(rc);
      on_close();
      return {};
    }
    return {ctx, on_close};
  });
}

FakeCamera::~FakeCamera() { video::set_capture_opener({}); }

std::vector<FakeCamera::Request> FakeCamera::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

int FakeCamera::open_streams() const {
  std::lock_guard lock(mutex_);
  return open_;
}

}  // namespace velquist::test

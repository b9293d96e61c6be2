#pragma once
// A stand-in for a Linux video capture device. While it lives it is the capture opener of src/video: every
// open of a "/dev/video*" source starts the ffmpeg tool generating a live test picture (paced at real time)
// at the requested video_size and frame rate, and FFmpeg reads it from a pipe as the device would deliver
// it: MJPEG, or raw yuv420p for a camera that reports that format. Each open is recorded.
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace velquist::test {

class FakeCamera {
 public:
  enum class Format { mjpeg, yuv420p };
  struct Request {
    std::string device;
    std::map<std::string, std::string> options;  // the demuxer options the opener was given
  };

  explicit FakeCamera(Format format = Format::mjpeg);
  ~FakeCamera();
  FakeCamera(const FakeCamera&) = delete;
  FakeCamera& operator=(const FakeCamera&) = delete;

  std::vector<Request> requests() const;
  // Streams open now.
  int open_streams() const;

 private:
  struct Stream;
  Format format_;
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
  int open_ = 0;
};

// Runs the ffmpeg tool with the given arguments (after "-hide_banner -loglevel error -y"); true on success.
bool run_ffmpeg(const std::vector<std::string>& args);

// A clip of `frames` frames at `fps` whose picture is a flat grey that encodes the frame's index: luma
// 16 + 10 * index. H.264 in MP4; written to `path` once (reused when it exists).
bool make_index_clip(const std::string& path, int frames = 20, int fps = 10, int width = 64, int height = 48);
// A clip of `seconds` at `fps` (the moving test pattern, H.264 in MP4), with a sine tone as AAC audio when
// `audio` is set. Written to `path` once (reused when it exists).
bool make_test_clip(const std::string& path, double seconds, int fps, bool audio, int width = 320, int height = 240);
// A clip of `seconds` at 10 frames per second (64x48) whose sound is a mono rising tone at 48 kHz, AAC:
// at second t its pitch is chirp_hz(t) = 300 + 200 t, so a stretch of the sound tells where in the clip it
// came from.
bool make_chirp_clip(const std::string& path, double seconds);
inline double chirp_hz(double t) { return 300 + 200 * t; }
inline double chirp_time(double hz) { return (hz - 300) / 200; }
// The frame index an RGB grey level of such a clip stands for.
int index_of_grey(int grey);

}  // namespace velquist::test

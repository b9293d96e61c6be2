#pragma once
// A video player on FFmpeg: one thread opens the source and decodes frames into a short queue; the caller
// takes the frames that are due by the video clock, scaled and converted as asked at that moment. It plays files at their own frame times and
// cameras as fast as frames come, with pause, seek (precise or to a key frame), one-frame stepping and
// scaling of the output to a requested size.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velquist::video {

enum class PixelFormat { rgba, yuv420p };

// One decoded picture: RGBA in plane 0, or the Y, U and V planes of yuv420p.
struct VideoFrame {
  int width = 0;
  int height = 0;
  PixelFormat format = PixelFormat::rgba;
  std::vector<uint8_t> planes[3];
  int linesize[3] = {0, 0, 0};
  double pts = 0.0;  // seconds from the start of the stream
};

// The picture of a yuv420p frame as RGBA (for drawing where no shader converts it).
std::shared_ptr<VideoFrame> to_rgba(const VideoFrame& frame);

struct PlayerOptions {
  bool paused = true;                      // starts paused
  PixelFormat out_fmt = PixelFormat::rgba;
  bool zero_pts = false;                   // every frame is due at once (live sources)
  bool infinite_buffer = true;             // false: keep only the newest frames, never block the source
  bool framedrop = true;                   // drop late frames when a later one is due as well
  bool low_delay = false;                  // decoder must not hold frames back
  std::map<std::string, std::string> input_options;  // demuxer options (a camera's capture options)
};

struct PlayerMetadata {
  std::string src_pix_fmt;  // empty until the stream is open
  int src_width = 0;
  int src_height = 0;
  double duration = 0.0;
  double frame_rate = 0.0;
};

// What get_frame found: a frame (and the time until the next one), a time to wait, the end, or a pause.
struct FrameResult {
  enum class Kind { frame, wait, eof, paused };
  Kind kind = Kind::wait;
  std::shared_ptr<const VideoFrame> frame;
  double wait = 0.0;
};

class VideoPlayer {
 public:
  // Messages reach the callback from the player's thread: "eof", "error: ...".
  using Callback = std::function<void(const std::string& message)>;

  VideoPlayer(std::string source, PlayerOptions options, Callback callback = {});
  ~VideoPlayer();
  VideoPlayer(const VideoPlayer&) = delete;
  VideoPlayer& operator=(const VideoPlayer&) = delete;

  PlayerMetadata metadata() const;
  FrameResult get_frame();

  void set_pause(bool paused);
  bool paused() const;
  // Plays exactly one more frame, then pauses again.
  void step();
  // Seeks to seconds from the start. precise: decode up to that time; else show the key frame before it.
  void seek(double seconds, bool precise);
  // Scales output frames: one side -1 keeps the aspect ratio; both -1 gives the source size.
  void set_size(int width, int height);
  void set_output_format(PixelFormat format);
  // Seconds of the last frame handed out.
  double pts() const;
  // Where the picture is now by its clock, in seconds of the stream: none while it stands (paused, stepping,
  // before the first frame after a start, seek or resume is taken) and for live sources. The sound follows it.
  std::optional<double> clock() const;
  // The error that stopped the player, if any.
  std::string error() const;
  void close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velquist::video

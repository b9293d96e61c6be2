#pragma once
// The copies of a session's videos that the video gauge plays: each source video becomes three H.264
// files (1280x720, 960x540, 640x360) at 30 frames per second in the videos folder, named
// video_<camera>_<session>_<height>p.mp4. Audio, when the source has any, is copied unchanged.
//
// Output frames are picked by time: frame n (at n/30 s) is the latest decoded frame at or before that
// time, so every input rate keeps its duration and stays in step with its data and audio.
// The smaller copies are made from the job's 720p copy, so the source is decoded once per job.
// A copy is written under a temporary name and renamed when complete; a failed copy leaves no file.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velquist::video {

struct VideoSize {
  int width;
  int height;
};
// In the order the copies are made.
inline constexpr std::array<VideoSize, 3> RESOLUTIONS{{{1280, 720}, {960, 540}, {640, 360}}};
inline constexpr int OUTPUT_FPS = 30;

// "video_<camera>_<session>_<height>p.mp4"
std::string transcoded_video_name(int camera, std::int64_t session_id, int height);
// The three numbers of a transcoded copy's file name, as written; none for any other name.
struct TranscodedVideoName {
  std::string camera;
  std::string session;
  std::string height;
};
std::optional<TranscodedVideoName> match_transcoded_video_name(const std::string& file_name);

struct TranscodeJob {
  std::string input;  // the source video's path
  int camera = 0;     // 0 or 1
  std::int64_t session_id = 0;
};

// Called on the transcoding thread: whole percentages and the text to show.
using TranscodeProgress = std::function<void(int percent_complete, const std::string& loading_text)>;

class VideoTranscoder {
 public:
  static inline const std::string PROGRESS_TEXT = "Converting videos";
  static inline const std::string ERROR_TEXT = "Error occurred while processing the video";

  VideoTranscoder(std::vector<TranscodeJob> jobs, std::string videos_dir, TranscodeProgress progress);

  // Makes every copy of every job; blocks (run it on a worker). A failed copy is reported through the
  // progress callback with percentage 0 and the error text; the others are still made.
  void transcode();

 private:
  // One copy; throws std::runtime_error on failure. Returns the step's last progress value.
  int transcode_step(const std::string& input, const std::string& output, VideoSize size);
  void report(int percent, const std::string& text);

  std::vector<TranscodeJob> jobs_;
  std::string videos_dir_;
  TranscodeProgress progress_;
  int steps_ = 0;
  int completed_ = 0;
  std::optional<std::string> reuse_input_;
};

}  // namespace velquist::video

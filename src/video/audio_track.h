#pragma once
// The sound of a video file, played in step with its picture. One thread decodes the file's audio stream
// (a demuxer of its own, so the picture's decoding never waits for it), converts it with libswresample to
// the output's format and writes it to an AudioOutput. The picture is the master clock: what the output
// will play next is compared with where the picture will be by then, and audio more than SYNC_TOLERANCE
// behind is dropped, more than that ahead is delayed by silence. While the picture stands (paused,
// stepping, seeking) the output is suspended and nothing is written.
//
// A file without sound, or a machine without an audio device, plays silently: the thread ends after one
// log line for a missing device (a missing stream is only a debug line).
#include "video/audio_output.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace velquist::video {

class AudioTrack {
 public:
  // The picture's position now, in seconds of the stream; none while it stands.
  using Clock = std::function<std::optional<double>()>;
  static constexpr double SYNC_TOLERANCE = 0.04;
  static inline const std::string NO_DEVICE_LOG = "VIDEO: no audio output device; videos play without sound";

  AudioTrack(std::string source, std::unique_ptr<AudioOutput> output, Clock clock, double volume);
  ~AudioTrack();
  AudioTrack(const AudioTrack&) = delete;
  AudioTrack& operator=(const AudioTrack&) = delete;

  // Silent at once; the sound goes on when the picture runs again.
  void pause();
  // Drops what the output holds; the sound goes on from there when the picture runs.
  void seek(double seconds);
  // Heard at once.
  void set_volume(double volume);
  // Ends the thread and closes the output.
  void stop();

 private:
  struct Decoder;
  void run();
  // One step while the picture runs: drop, pad or write; false when the output is full.
  bool write_step(double clock);

  std::string source_;
  std::unique_ptr<AudioOutput> output_;
  Clock clock_;
  std::atomic<double> volume_;
  std::mutex m_;
  std::condition_variable cv_;
  bool quit_ = false;
  bool opened_ = false;  // the output opened: from then on it is told of pauses, seeks and volume
  bool suspended_ = true;
  std::optional<double> seek_request_;
  // Converted samples not written yet and the stream time of the first of them.
  std::string pending_;
  std::size_t pending_pos_ = 0;
  double pending_pts_ = 0;
  AudioFormat format_;
  std::atomic<bool> stop_reading_{false};
  std::thread thread_;
};

}  // namespace velquist::video

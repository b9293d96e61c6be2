#pragma once
// Where a video's sound goes: an audio device that takes interleaved signed 16-bit samples. The video
// widget's provider writes to one through an AudioTrack; the application's output is Qt Multimedia's
// (src/uix/video/qt_audio_output.h), tests hand in one that records what it is given.
#include <cstddef>
#include <functional>
#include <memory>

namespace velquist::video {

struct AudioFormat {
  int sample_rate = 48000;
  int channels = 2;
  int bytes_per_frame() const { return channels * 2; }
  double seconds(std::size_t bytes) const {
    return static_cast<double>(bytes) / bytes_per_frame() / sample_rate;
  }
};

// Every call may come from any thread.
class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Prepares the device for `format`, which it may change to the rate and channels it plays, at `volume`
  // (0 to 1). False when there is no device: the video then plays without sound.
  virtual bool open(AudioFormat& format, double volume) = 0;
  // Takes as much of the data as the device holds now; answers the bytes taken (whole frames).
  virtual std::size_t write(const char* data, std::size_t bytes) = 0;
  // Seconds of written audio not heard yet.
  virtual double queued_seconds() const = 0;
  // Silent at once, keeping what is queued; resume goes on with it.
  virtual void suspend() = 0;
  virtual void resume() = 0;
  // Drops what is queued (a seek).
  virtual void discard() = 0;
  // Heard at once, also for what is queued.
  virtual void set_volume(double volume) = 0;
};

using AudioOutputFactory = std::function<std::unique_ptr<AudioOutput>()>;
// The outputs videos play their sound through; an empty factory restores the application's own.
void set_audio_output_factory(AudioOutputFactory factory);
// An output of the installed factory; null when none is installed.
std::unique_ptr<AudioOutput> make_installed_audio_output();

}  // namespace velquist::video

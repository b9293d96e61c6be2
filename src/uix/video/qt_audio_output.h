#pragma once
// The application's audio output: Qt Multimedia's QAudioSink on the default output device. The sink lives
// on a thread of its own with an event loop ("Video audio"), which moves the samples written here into the
// device every 10 ms, so a busy GUI thread never starves the sound. Without a device (or with
// VELQUIST_NO_AUDIO=1, as the test runner sets it) open() answers false and the video plays silently.
#include "video/audio_output.h"

#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class QAudioSink;
class QIODevice;
class QTimer;

namespace velquist {

class QtAudioOutput : public video::AudioOutput {
 public:
  // What the output holds before the device takes it, and what the device holds.
  static constexpr double RING_SECONDS = 0.1;
  static constexpr double DEVICE_SECONDS = 0.1;

  QtAudioOutput();
  ~QtAudioOutput() override;

  bool open(video::AudioFormat& format, double volume) override;
  std::size_t write(const char* data, std::size_t bytes) override;
  double queued_seconds() const override;
  void suspend() override;
  void resume() override;
  void discard() override;
  void set_volume(double volume) override;

 private:
  void feed();  // on the sink's thread

  QThread thread_;
  QObject* context_ = nullptr;  // lives on thread_
  QAudioSink* sink_ = nullptr;  // on thread_
  QIODevice* device_io_ = nullptr;
  QTimer* timer_ = nullptr;
  video::AudioFormat format_;
  mutable std::mutex m_;
  std::string ring_;  // written, not yet in the device
  std::size_t ring_capacity_ = 0;
  std::atomic<std::size_t> device_queued_{0};
  std::atomic<bool> suspended_{false};
};

// The installed output (tests) or else Qt's.
std::unique_ptr<video::AudioOutput> make_audio_output();

}  // namespace velquist

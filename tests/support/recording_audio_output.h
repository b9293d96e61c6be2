#pragma once
// An audio device for tests, made from what a device does: it plays what it is given in real time from a
// queue of a quarter of a second, suspended it plays nothing and keeps its queue, a discard empties the
// queue, and its volume applies to what it plays from then on. What it plays ("heard") is recorded as
// 16-bit samples, with every call to it as an event, so a test can say what was heard between two calls.
// While a RecordingAudio lives, every video plays its sound into one of these.
#include "video/audio_output.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace velquist::test {

struct AudioEvent {
  std::string name;         // "open", "suspend", "resume", "discard", "volume <v>", "write"
  std::size_t heard_frames;  // frames heard when it happened
};

// What the outputs record (one device shared by every output made, as one sound card is).
class AudioRecord {
 public:
  std::vector<AudioEvent> events() const;
  // Frames (one sample per channel) heard so far; plays up to now first.
  std::size_t heard_frames() const;
  double heard_seconds() const;
  // The first channel of what was heard from frame `from` on.
  std::vector<std::int16_t> heard(std::size_t from = 0) const;
  video::AudioFormat format() const;
  int opens() const;

 private:
  friend class RecordingAudioOutput;
  friend class RecordingAudio;
  using Clock = std::chrono::steady_clock;
  void play_until_now() const;  // under m_

  mutable std::mutex m_;
  bool device_ = true;
  double capacity_seconds_ = 0.25;
  video::AudioFormat format_;
  int opens_ = 0;
  bool suspended_ = true;
  double volume_ = 1.0;
  mutable std::deque<std::int16_t> queue_;         // interleaved
  mutable std::vector<std::int16_t> heard_;        // first channel
  mutable Clock::time_point played_to_{};
  mutable double frame_debt_ = 0;  // fractions of a frame carried between updates
  std::vector<AudioEvent> events_;
};

class RecordingAudioOutput : public video::AudioOutput {
 public:
  explicit RecordingAudioOutput(std::shared_ptr<AudioRecord> record) : record_(std::move(record)) {}
  bool open(video::AudioFormat& format, double volume) override;
  std::size_t write(const char* data, std::size_t bytes) override;
  double queued_seconds() const override;
  void suspend() override;
  void resume() override;
  void discard() override;
  void set_volume(double volume) override;

 private:
  void event(const std::string& name);  // under the record's lock
  std::shared_ptr<AudioRecord> record_;
};

// Installs recording outputs for the videos made while it lives. `device` false: a machine without an
// audio device (open answers false).
class RecordingAudio {
 public:
  explicit RecordingAudio(bool device = true);
  ~RecordingAudio();
  RecordingAudio(const RecordingAudio&) = delete;
  RecordingAudio& operator=(const RecordingAudio&) = delete;
  const AudioRecord& record() const { return *record_; }
  // Outputs made so far (one per video load that has a sound track to play).
  int outputs_made() const { return made_->load(); }

 private:
  std::shared_ptr<AudioRecord> record_ = std::make_shared<AudioRecord>();
  std::shared_ptr<std::atomic<int>> made_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace velquist::test

/*
 * Simulates a sound device with clock arithmetic, without a thread of its own: samples wait in a
 * queue, and the frames that real time has used up are moved from it to the heard samples when a
 * call next needs them. Outputs and the test share one AudioRecord, guarded by its mutex, so a
 * video may write while the test reads. Calls that change what is played from now on first settle
 * what was due under the old state. RecordingAudio installs the factory that hands out outputs on
 * that record.
 */
#include "support/recording_audio_output.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace velquist::test {

// While suspended, or before the first update, only the time mark moves, so that stretch is never
// played afterwards.
void AudioRecord::play_until_now() const {
  const Clock::time_point now = Clock::now();
  if (suspended_ || played_to_ == Clock::time_point{}) {
    played_to_ = now;
    return;
  }
  const double elapsed = std::chrono::duration<double>(now - played_to_).count();
  played_to_ = now;
  // At 48000 Hz, 0.01051 s is 504.48 frames: 504 are played and 0.48 is carried over, so frequent
  // short updates do not lose time to rounding.
  frame_debt_ += elapsed * format_.sample_rate;
  auto frames = static_cast<std::size_t>(frame_debt_);
  frame_debt_ -= static_cast<double>(frames);
  const auto channels = static_cast<std::size_t>(format_.channels);
  // An empty queue plays nothing (the device's time is lost, as in an underrun).
  frames = std::min(frames, queue_.size() / channels);
  // One sample a frame is recorded, scaled by the volume; the other channels are popped unheard to
  // stay aligned on frames.
  for (std::size_t i = 0; i < frames; ++i) {
    heard_.push_back(static_cast<std::int16_t>(std::lround(queue_.front() * volume_)));
    for (std::size_t c = 0; c < channels; ++c) queue_.pop_front();
  }
}

std::vector<AudioEvent> AudioRecord::events() const {
  std::lock_guard lock(m_);
  return events_;
}

std::size_t AudioRecord::heard_frames() const {
  std::lock_guard lock(m_);
  play_until_now();
  return heard_.size();
}

double AudioRecord::heard_seconds() const {
  std::lock_guard lock(m_);
  play_until_now();
  return format_.sample_rate ? static_cast<double>(heard_.size()) / format_.sample_rate : 0.0;
}

std::vector<std::int16_t> AudioRecord::heard(std::size_t from) const {
  std::lock_guard lock(m_);
  play_until_now();
  if (from >= heard_.size()) return {};
  return std::vector<std::int16_t>(heard_.begin() + static_cast<std::ptrdiff_t>(from), heard_.end());
}

video::AudioFormat AudioRecord::format() const {
  std::lock_guard lock(m_);
  return format_;
}

int AudioRecord::opens() const {
  std::lock_guard lock(m_);
  return opens_;
}

void RecordingAudioOutput::event(const std::string& name) {
  auto& events = record_->events_;
  // Writes in a row become one event, which keeps the position of the first.
  if (name == "write" && !events.empty() && events.back().name == "write") return;
  events.push_back({name, record_->heard_.size()});
}

bool RecordingAudioOutput::open(video::AudioFormat& format, double volume) {
  std::lock_guard lock(record_->m_);
  if (!record_->device_) return false;
  ++record_->opens_;
  record_->format_ = format;
  record_->volume_ = volume;
  // What is written after an open waits in the queue until resume().
  record_->suspended_ = true;
  record_->queue_.clear();
  event("open");
  return true;
}

std::size_t RecordingAudioOutput::write(const char* data, std::size_t bytes) {
  std::lock_guard lock(record_->m_);
  AudioRecord& r = *record_;
  r.play_until_now();
  const auto channels = static_cast<std::size_t>(r.format_.channels);
  // Counted in samples: 0.25 s of 48000 Hz stereo is 12000 frames, so 24000 samples.
  const auto capacity = static_cast<std::size_t>(r.capacity_seconds_ * r.format_.sample_rate) * channels;
  const std::size_t room = capacity > r.queue_.size() ? capacity - r.queue_.size() : 0;
  // Only whole frames are taken: 14 bytes of stereo are 7 samples, of which 6 go in and 12 bytes
  // are reported.
  const std::size_t samples = std::min(room, bytes / 2) / channels * channels;
  for (std::size_t i = 0; i < samples; ++i) {
    std::int16_t s;
    // Copied bytewise because `data` need not be aligned for 16-bit access.
    std::memcpy(&s, data + 2 * i, 2);
    r.queue_.push_back(s);
  }
  if (samples) event("write");
  return samples * 2;
}

double RecordingAudioOutput::queued_seconds() const {
  std::lock_guard lock(record_->m_);
  const AudioRecord& r = *record_;
  r.play_until_now();
  return static_cast<double>(r.queue_.size()) / r.format_.channels / r.format_.sample_rate;
}

void RecordingAudioOutput::suspend() {
  std::lock_guard lock(record_->m_);
  record_->play_until_now();
  record_->suspended_ = true;
  event("suspend");
}

void RecordingAudioOutput::resume() {
  std::lock_guard lock(record_->m_);
  // Still suspended here, so this moves the mark past the pause instead of playing it.
  record_->play_until_now();
  record_->suspended_ = false;
  event("resume");
}

void RecordingAudioOutput::discard() {
  std::lock_guard lock(record_->m_);
  record_->play_until_now();
  record_->queue_.clear();
  event("discard");
}

void RecordingAudioOutput::set_volume(double volume) {
  std::lock_guard lock(record_->m_);
  // Frames already due are heard at the old volume.
  record_->play_until_now();
  record_->volume_ = volume;
  char text[32];
  std::snprintf(text, sizeof text, "volume %g", volume);
  event(text);
}

RecordingAudio::RecordingAudio(bool device) {
  record_->device_ = device;
  // The factory shares ownership of the record and the counter, so an output may outlive this
  // object.
  video::set_audio_output_factory([record = record_, made = made_]() -> std::unique_ptr<video::AudioOutput> {
    ++*made;
    return std::make_unique<RecordingAudioOutput>(record);
  });
}

RecordingAudio::~RecordingAudio() { video::set_audio_output_factory({}); }

}  // namespace velquist::test

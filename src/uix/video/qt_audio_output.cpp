/*
 * Plays 16-bit sound through a QAudioSink that is created, fed and destroyed on one worker thread,
 * with context_ as the address for calls queued to it. Samples go from write() into ring_ under
 * m_, and from there feed() moves them to the device on each timer tick. open() has to succeed
 * before samples are accepted, since it sets the ring's capacity. The queued length is the ring
 * plus the device's last measured fill, so a caller can tell how far the sound lags behind what it
 * wrote.
 */
#include "uix/video/qt_audio_output.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QTimer>
#include <QtGlobal>

#include <algorithm>

#include "util/log.h"

namespace velquist {

QtAudioOutput::QtAudioOutput() = default;

// The timer and sink are deleted on the thread that uses them, and the blocking call makes sure
// this is done before the event loop quits. Without a context_ the thread was never started. This
// must not run on thread_ itself, where the blocking call would deadlock.
QtAudioOutput::~QtAudioOutput() {
  if (!context_) return;
  QMetaObject::invokeMethod(
      context_,
      [this] {
        delete timer_;
        timer_ = nullptr;
        if (sink_) sink_->stop();
        delete sink_;
        sink_ = nullptr;
        device_io_ = nullptr;
      },
      Qt::BlockingQueuedConnection);
  thread_.quit();
  thread_.wait();
  delete context_;
}

// format is both request and answer: on success it holds the rate and channels the device really
// runs at, and the caller has to deliver samples in that form. An object can be opened once, as
// context_ stays set even after a failed attempt.
bool QtAudioOutput::open(video::AudioFormat& format, double volume) {
  if (qEnvironmentVariableIntValue("VELQUIST_NO_AUDIO") != 0 || context_) return false;
  thread_.setObjectName(QStringLiteral("Video audio"));
  thread_.start();
  context_ = new QObject;
  context_->moveToThread(&thread_);
  bool opened = false;
  QMetaObject::invokeMethod(
      context_,
      [&] {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) return;
        QAudioFormat f;
        f.setSampleRate(format.sample_rate);
        f.setChannelCount(format.channels);
        f.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(f)) {
          // The device's own rate and channels; the sound is converted to them.
          const QAudioFormat preferred = device.preferredFormat();
          f.setSampleRate(preferred.sampleRate());
          // A device preferring 6 channels is asked for 2.
          f.setChannelCount(std::clamp(preferred.channelCount(), 1, 2));
          if (!device.isFormatSupported(f)) {
            vlog::warning("VIDEO: the audio device takes no 16-bit sound");
            return;
          }
        }
        format.sample_rate = f.sampleRate();
        format.channels = f.channelCount();
        format_ = format;
        sink_ = new QAudioSink(device, f);
        // The size has to be set before start() to take effect. At 48000 Hz and 4 bytes per frame,
        // 0.1 s gives 4800 frames or 19200 bytes.
        sink_->setBufferSize(static_cast<qsizetype>(DEVICE_SECONDS * format.sample_rate) * format.bytes_per_frame());
        sink_->setVolume(static_cast<float>(volume));
        device_io_ = sink_->start();
        if (!device_io_ || sink_->error() != QAudio::NoError) {
          vlog::warning("VIDEO: the audio device did not start ({})", static_cast<int>(sink_->error()));
          delete sink_;
          sink_ = nullptr;
          device_io_ = nullptr;
          return;
        }
        timer_ = new QTimer;
        timer_->setInterval(10);
        QObject::connect(timer_, &QTimer::timeout, [this] { feed(); });
        timer_->start();
        opened = true;
      },
      Qt::BlockingQueuedConnection);
  if (opened) {
    std::lock_guard lock(m_);
    ring_capacity_ = static_cast<std::size_t>(RING_SECONDS * format.sample_rate) * format.bytes_per_frame();
  }
  return opened;
}

void QtAudioOutput::feed() {
  if (!sink_ || !device_io_) return;
  if (!suspended_) {
    std::lock_guard lock(m_);
    const std::size_t frame = static_cast<std::size_t>(format_.bytes_per_frame());
    // Rounds down to whole frames so that channels stay aligned: 1003 free bytes at 4 per frame
    // become 1000.
    const std::size_t room = static_cast<std::size_t>(std::max<qsizetype>(0, sink_->bytesFree())) / frame * frame;
    const std::size_t n = std::min(room, ring_.size());
    if (n > 0) {
      const qint64 written = device_io_->write(ring_.data(), static_cast<qint64>(n));
      // The device may take less than offered, so only the accepted bytes leave the ring.
      if (written > 0) ring_.erase(0, static_cast<std::size_t>(written));
    }
  }
  device_queued_ = static_cast<std::size_t>(std::max<qsizetype>(0, sink_->bufferSize() - sink_->bytesFree()));
}

// Never blocks for space: it takes the whole frames that fit and returns their byte count, 0 when
// the ring is full. The caller keeps the rest and offers it again.
std::size_t QtAudioOutput::write(const char* data, std::size_t bytes) {
  std::lock_guard lock(m_);
  const std::size_t frame = static_cast<std::size_t>(format_.bytes_per_frame());
  const std::size_t room = ring_capacity_ > ring_.size() ? ring_capacity_ - ring_.size() : 0;
  const std::size_t n = std::min(room, bytes) / frame * frame;
  ring_.append(data, n);
  return n;
}

double QtAudioOutput::queued_seconds() const {
  std::lock_guard lock(m_);
  if (!format_.sample_rate) return 0;
  return format_.seconds(ring_.size() + device_queued_.load());
}

void QtAudioOutput::suspend() {
  // Set before the queued call, so that feed() stops moving samples even if the sink is suspended
  // a little later.
  suspended_ = true;
  if (!context_) return;
  QMetaObject::invokeMethod(context_, [this] {
    if (sink_) sink_->suspend();
  });
}

void QtAudioOutput::resume() {
  suspended_ = false;
  if (!context_) return;
  QMetaObject::invokeMethod(context_, [this] {
    if (sink_) sink_->resume();
    feed();
  });
}

// Drops only what still waits in the ring; samples already handed to the device are not removed.
void QtAudioOutput::discard() {
  std::lock_guard lock(m_);
  ring_.clear();
}

void QtAudioOutput::set_volume(double volume) {
  if (!context_) return;
  QMetaObject::invokeMethod(context_, [this, volume] {
    if (sink_) sink_->setVolume(static_cast<float>(std::clamp(volume, 0.0, 1.0)));
  });
}

std::unique_ptr<video::AudioOutput> make_audio_output() {
  if (auto installed = video::make_installed_audio_output()) return installed;
  return std::make_unique<QtAudioOutput>();
}

}  // namespace velquist

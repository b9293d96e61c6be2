/*
 * Plays a file's sound on one thread, started by the constructor. run() opens the decoder, the
 * output and the converter in that order, then loops between taking a seek, decoding one frame
 * into pending_ and passing it on through write_step(). Once opened_ is set, m_ guards the output
 * and the request fields, which pause(), seek(), set_volume() and stop() touch from other threads.
 * The decoder belongs to the thread alone and runs without the lock, so a seek is left in
 * seek_request_ for the thread to carry out.
 */
#include "video/audio_track.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "util/log.h"
#include "video/ffmpeg_util.h"
#include "video/media_source.h"

namespace velquist::video {

namespace {

// How often the thread looks again while the picture stands or the output is full.
constexpr auto kAudioIdleWait = std::chrono::milliseconds(5);

}  // namespace

// The file's audio stream: demuxer, decoder and converter to the output's format.
struct AudioTrack::Decoder {
  struct SwrFreer {
    void operator()(SwrContext* s) const { swr_free(&s); }
  };
  FormatContextPtr format;
  CodecContextPtr codec;
  // Owned by `format`, so it is valid only as long as that is.
  AVStream* stream = nullptr;
  double origin = 0;  // seconds of the picture's first timestamp: stream times count from there, as the picture's do
  std::unique_ptr<SwrContext, SwrFreer> swr;
  PacketPtr packet{av_packet_alloc()};
  FramePtr frame{av_frame_alloc()};
  // Draining: reading has stopped and the decoder is giving out its last frames. Ended: no more
  // samples come until seek() clears both.
  bool draining = false;
  bool ended = false;

  // Opens the source's best audio stream; false (with a debug line) when there is none.
  bool open(const std::string& source, const std::atomic<bool>& stop, std::string& error) {
    const auto whitelist = protocol_whitelist(source);
    if (!whitelist || is_capture_device(source)) {
      error = "no sound for this source";
      return false;
    }
    AVFormatContext* ctx = avformat_alloc_context();
    // FFmpeg polls this while it blocks; a nonzero answer makes the call fail, which lets stop()
    // join the thread in the middle of a read. The flag has to outlive the context.
    ctx->interrupt_callback = {+[](void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0; },
                               const_cast<std::atomic<bool>*>(&stop)};
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", whitelist->c_str(), 0);
    const std::string url = source.find("://") == std::string::npos ? "file:" + source : source;
    int rc = avformat_open_input(&ctx, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    // A failed open has already freed the context, so `format` takes it over only after this
    // check.
    if (rc < 0) {
      error = error_text(rc);
      return false;
    }
    format.reset(ctx);
    rc = avformat_find_stream_info(ctx, nullptr);
    if (rc < 0) {
      error = error_text(rc);
      return false;
    }
    const AVCodec* decoder = nullptr;
    rc = av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (rc < 0 || !decoder) {
      error = "no audio stream";
      return false;
    }
    stream = ctx->streams[rc];
    // With a picture starting at 1.4 s and sound at 1.5 s, origin is 1.4 and the first sample
    // counts as 0.1 s, which keeps the file's own offset between the two.
    const int picture = av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (picture >= 0 && ctx->streams[picture]->start_time != AV_NOPTS_VALUE) {
      origin = ctx->streams[picture]->start_time * av_q2d(ctx->streams[picture]->time_base);
    } else if (stream->start_time != AV_NOPTS_VALUE) {
      origin = stream->start_time * av_q2d(stream->time_base);
    }
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
      if (ctx->streams[i] != stream) ctx->streams[i]->discard = AVDISCARD_ALL;
    }
    codec.reset(avcodec_alloc_context3(decoder));
    if (!codec || avcodec_parameters_to_context(codec.get(), stream->codecpar) < 0) {
      error = "cannot set up the audio decoder";
      return false;
    }
    codec->pkt_timebase = stream->time_base;
    rc = avcodec_open2(codec.get(), decoder, nullptr);
    if (rc < 0) {
      error = error_text(rc);
      return false;
    }
    return true;
  }

  // Needs a successful open(), as the input side is read from the codec. The output side is
  // interleaved 16-bit, which AudioFormat's byte counts rely on.
  bool convert_to(const AudioFormat& out, std::string& error) {
    AVChannelLayout layout;
    av_channel_layout_default(&layout, out.channels);
    SwrContext* raw = nullptr;
    int rc = swr_alloc_set_opts2(&raw, &layout, AV_SAMPLE_FMT_S16, out.sample_rate, &codec->ch_layout,
                                 codec->sample_fmt, codec->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    // Owned before the checks, so a converter that fails to initialise is freed as well.
    swr.reset(raw);
    if (rc < 0 || !swr || (rc = swr_init(swr.get())) < 0) {
      error = rc < 0 ? error_text(rc) : "cannot convert the sound";
      return false;
    }
    return true;
  }

  // Needs convert_to() first, as it restarts the converter. With origin 1.4 and a time base of
  // 1/48000, 10 s becomes timestamp 547200. The file may land earlier than asked; write_step()
  // then drops the samples that are already past.
  void seek(double seconds) {
    const int64_t ts = static_cast<int64_t>(std::llround((std::max(0.0, seconds) + origin) / av_q2d(stream->time_base)));
    if (av_seek_frame(format.get(), stream->index, ts, AVSEEK_FLAG_BACKWARD) < 0) {
      // The second try also accepts a position that is not a key frame.
      av_seek_frame(format.get(), stream->index, ts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    }
    // Frames from the old place would come out first otherwise, and a decoder that was drained
    // takes no packets until it is flushed.
    avcodec_flush_buffers(codec.get());
    swr_init(swr.get());  // forgets what it held back
    draining = false;
    ended = false;
  }

  // Decodes the next frame and appends it converted to `out`; the stream time of its first sample goes to
  // `pts`. False at the end of the stream (or on an error, logged).
  bool next(const AudioFormat& fmt, std::string& out, double& pts) {
    // A packet is read only when the decoder has no frame left to give, since one packet may yield
    // several frames or none.
    for (;;) {
      int rc = avcodec_receive_frame(codec.get(), frame.get());
      if (rc == 0) break;
      if (rc == AVERROR_EOF) return ended = true, false;
      if (rc != AVERROR(EAGAIN)) {
        vlog::warning("VIDEO: sound decoding failed: {}", error_text(rc));
        return ended = true, false;
      }
      if (draining) return ended = true, false;
      rc = av_read_frame(format.get(), packet.get());
      // Any read failure but EAGAIN counts as the end of the file, an interrupt by stop()
      // included; the empty packet makes the decoder release what it still holds.
      if (rc < 0) {
        if (rc == AVERROR(EAGAIN)) continue;
        draining = true;
        avcodec_send_packet(codec.get(), nullptr);
        continue;
      }
      if (packet->stream_index == stream->index) {
        rc = avcodec_send_packet(codec.get(), packet.get());
        // Invalid data costs only its own packet; the loop goes on with the next.
        if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA) {
          av_packet_unref(packet.get());
          vlog::warning("VIDEO: sound decoding failed: {}", error_text(rc));
          return ended = true, false;
        }
      }
      av_packet_unref(packet.get());
    }
    const int64_t ts = frame->best_effort_timestamp;
    // A frame without a timestamp takes the time passed in, which run() sets to the end of the
    // samples last written or dropped.
    const double frame_pts = ts == AV_NOPTS_VALUE ? pts : ts * av_q2d(stream->time_base) - origin;
    // What the converter still holds from earlier frames comes out first.
    const double held = static_cast<double>(swr_get_delay(swr.get(), fmt.sample_rate)) / fmt.sample_rate;
    // An upper bound, so the buffer is sized for it and cut afterwards: with room for 1100 stereo
    // frames and 1024 delivered, 4400 bytes shrink to 4096.
    const int room = swr_get_out_samples(swr.get(), frame->nb_samples);
    const std::size_t start = out.size();
    out.resize(start + static_cast<std::size_t>(std::max(room, 0)) * fmt.bytes_per_frame());
    auto* dst = reinterpret_cast<uint8_t*>(out.data() + start);
    const int got = swr_convert(swr.get(), &dst, room, const_cast<const uint8_t**>(frame->extended_data),
                                frame->nb_samples);
    av_frame_unref(frame.get());
    out.resize(start + static_cast<std::size_t>(std::max(got, 0)) * fmt.bytes_per_frame());
    // A frame at 2.000 s with 480 samples held at 48000 Hz starts at 1.990 s, because the held
    // ones are heard first.
    pts = frame_pts - held;
    return true;
  }
};

// Without an output or a clock no thread starts and opened_ stays false, which turns the other
// methods into mere bookkeeping.
AudioTrack::AudioTrack(std::string source, std::unique_ptr<AudioOutput> output, Clock clock, double volume)
    : source_(std::move(source)), output_(std::move(output)), clock_(std::move(clock)), volume_(volume) {
  if (output_ && clock_) thread_ = std::thread([this] { run(); });
}

AudioTrack::~AudioTrack() { stop(); }

// The thread may be waiting or blocked in a read, so both flags are needed. The output goes only
// after the join, as run() also uses it without the lock while opening. A second call, as from the
// destructor, finds nothing left to do.
void AudioTrack::stop() {
  {
    std::lock_guard lock(m_);
    quit_ = true;
  }
  stop_reading_ = true;
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(m_);
  opened_ = false;
  output_.reset();
}

// Acts at once rather than on the thread's next turn. The clock has to stand as well, or the
// thread resumes the output with its next samples.
void AudioTrack::pause() {
  std::lock_guard lock(m_);
  if (!opened_ || suspended_) return;
  output_->suspend();
  suspended_ = true;
}

void AudioTrack::seek(double seconds) {
  {
    std::lock_guard lock(m_);
    // A newer request replaces one not yet taken, so quick repeated seeks cost a single one.
    seek_request_ = seconds;
    if (opened_) output_->discard();
  }
  cv_.notify_all();
}

void AudioTrack::set_volume(double volume) {
  volume = std::clamp(volume, 0.0, 1.0);
  // Stored before the lock is taken, so run() finds the new value if the output is still opening.
  volume_ = volume;
  std::lock_guard lock(m_);
  if (opened_) output_->set_volume(volume);
}

// Called with m_ held and samples pending.
bool AudioTrack::write_step(double clock) {
  const int frame_bytes = format_.bytes_per_frame();
  // The stream time the next written sample will be heard at, if the picture keeps running.
  const double due = clock + output_->queued_seconds();
  // At clock 10.0 with 0.2 s queued, the next sample is due at 10.2. Samples for 10.1 are 0.1 s
  // late, and about 4800 frames are dropped at 48000 Hz; samples for 10.3 are as much too early
  // and wait behind silence.
  const double diff = pending_pts_ - due;
  const std::size_t left = pending_.size() - pending_pos_;
  if (diff < -SYNC_TOLERANCE) {
    // Behind the picture: drop what is already past.
    const auto frames = static_cast<std::size_t>(-diff * format_.sample_rate);
    const std::size_t drop = std::min(left, frames * frame_bytes);
    pending_pos_ += drop;
    pending_pts_ += format_.seconds(drop);
    return true;
  }
  if (diff > SYNC_TOLERANCE) {
    // Ahead of the picture: silence until the picture gets there.
    static const std::vector<char> silence(8192, 0);
    const std::size_t want = static_cast<std::size_t>(diff * format_.sample_rate) * frame_bytes;
    // A piece is at most 2048 stereo frames, some 43 ms at 48000 Hz. It adds to the queue, so the
    // next step sees a smaller gap: 0.1 s takes two pieces, and the remaining 15 ms are within the
    // tolerance.
    const std::size_t taken = output_->write(silence.data(), std::min(want, silence.size()));
    return taken > 0;
  }
  // The output may take only a part; the rest stays pending, with its time moved on by the same
  // amount.
  const std::size_t taken = output_->write(pending_.data() + pending_pos_, left);
  pending_pos_ += taken;
  pending_pts_ += format_.seconds(taken);
  return taken > 0;
}

void AudioTrack::run() {
  pthread_setname_np(pthread_self(), "Video sound");
  init_ffmpeg();
  Decoder decoder;
  std::string error;
  if (!decoder.open(source_, stop_reading_, error)) {
    vlog::debug("VIDEO: {} plays without sound: {}", vlog::outside_text(source_), vlog::outside_text(error));
    return;
  }
  format_.sample_rate = decoder.codec->sample_rate > 0 ? decoder.codec->sample_rate : 48000;
  // Sound with more than two channels is mixed down to stereo by the converter.
  format_.channels = std::clamp(decoder.codec->ch_layout.nb_channels, 1, 2);
  // Comes before convert_to(), since the output may change the rate and channels to convert to.
  if (!output_->open(format_, volume_.load())) {
    vlog::info("{}", NO_DEVICE_LOG);
    return;
  }
  if (!decoder.convert_to(format_, error)) {
    vlog::warning("VIDEO: {} plays without sound: {}", vlog::outside_text(source_), vlog::outside_text(error));
    return;
  }
  {
    std::lock_guard lock(m_);
    opened_ = true;
    // A change while the output was opening.
    output_->set_volume(volume_.load());
  }
  for (;;) {
    std::optional<double> seek;
    bool need_samples = false;
    {
      std::unique_lock lock(m_);
      if (quit_) break;
      // Taken before the clock is asked, so a seek is carried out even while the picture stands.
      seek.swap(seek_request_);
      if (!seek) {
        // Asked with m_ held: the clock must not call back into this track, which would lock the
        // mutex twice.
        const std::optional<double> clock = clock_();
        if (!clock) {
          // The picture stands: so does the sound.
          if (!suspended_) {
            output_->suspend();
            suspended_ = true;
          }
          cv_.wait_for(lock, kAudioIdleWait);
          continue;
        }
        if (pending_pos_ >= pending_.size()) {
          // At the end of the stream the thread idles instead of leaving, so a later seek can
          // start the sound again.
          need_samples = !decoder.ended;
          if (!need_samples) {
            cv_.wait_for(lock, kAudioIdleWait);
            continue;
          }
        } else {
          if (suspended_) {
            output_->resume();
            suspended_ = false;
          }
          if (!write_step(*clock)) cv_.wait_for(lock, kAudioIdleWait);
          continue;
        }
      }
    }
    if (seek) {
      // The pending samples belong to the old place and are touched by this thread alone, so no
      // lock is needed.
      decoder.seek(*seek);
      pending_.clear();
      pending_pos_ = 0;
      continue;
    }
    if (need_samples) {
      // Decoded outside the lock: a pause or seek never waits for it.
      std::string more;
      double pts = pending_pts_;
      const bool got = decoder.next(format_, more, pts);
      std::lock_guard lock(m_);
      if (seek_request_) continue;  // decoded before the seek: not played
      // Without a frame the decoder has ended and the next turn idles. A frame that converts to no
      // samples leaves pending_ empty, and the next turn decodes again.
      if (got) {
        pending_ = std::move(more);
        pending_pos_ = 0;
        pending_pts_ = pts;
      }
    }
  }
}

}  // namespace velquist::video

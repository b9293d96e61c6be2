/*
 * Opens a file, a stream address or a capture device and decodes its pictures one by one. open()
 * settles the allowed protocols, opens the container, picks the video stream and sets up its
 * decoder; decode() then pulls frames, and seek() moves the position and lifts the end-of-file
 * state. Times going in and out count from the stream's first timestamp. A process-wide opener
 * behind a mutex can stand in for the built-in one for capture devices.
 */
#include "video/media_source.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>

#include "util/log.h"

namespace velquist::video {

namespace {

std::mutex g_opener_mutex;
CaptureOpener g_opener;

// The caller owns the returned context. A failed open has already freed it, so the handle comes
// back empty and `error` holds the reason.
CaptureHandle default_capture_opener(const std::string& device, AVDictionary** options, AVIOInterruptCB interrupt,
                                     std::string& error) {
  const AVInputFormat* fmt = av_find_input_format("v4l2");
  if (!fmt) {
    error = "no video capture input in this FFmpeg";
    return {};
  }
  AVFormatContext* ctx = avformat_alloc_context();
  ctx->interrupt_callback = interrupt;
  const int rc = avformat_open_input(&ctx, device.c_str(), fmt, options);
  if (rc < 0) {
    error = error_text(rc);
    return {};
  }
  return {ctx, {}};
}

// Capitals are lowered, so "HTTP" finds "http". A name like "a:b" has no "://" and gives an empty
// text, which the callers take for a plain path.
std::string scheme_of(const std::string& source) {
  const auto pos = source.find("://");
  if (pos == std::string::npos) return {};
  std::string scheme = source.substr(0, pos);
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  return scheme;
}

}  // namespace

// Judged by the name alone; nothing is opened.
bool is_capture_device(const std::string& source) { return source.rfind("/dev/video", 0) == 0; }

// No value means the scheme is refused. FFmpeg checks the list for the inner layers too, so each
// has to be named: https runs on tls, and tls on tcp.
std::optional<std::string> protocol_whitelist(const std::string& source) {
  if (is_capture_device(source)) return std::string("file");
  const std::string scheme = scheme_of(source);
  if (scheme.empty() || scheme == "file") return std::string("file");
  // Each scheme with the protocols it runs on, and nothing else.
  static const std::map<std::string, std::string> kSchemes = {
      {"http", "http,tcp"},
      {"https", "https,tls,tcp"},
      {"rtsp", "rtsp,rtp,udp,tcp"},
      {"rtsps", "rtsps,rtsp,rtp,udp,tcp,tls"},
      {"rtmp", "rtmp,tcp"},
      {"rtmps", "rtmps,rtmp,tcp,tls"},
      {"rtp", "rtp,udp"},
      {"udp", "udp"},
      {"tcp", "tcp"},
  };
  auto it = kSchemes.find(scheme);
  if (it == kSchemes.end()) return std::nullopt;
  return it->second;
}

// An empty opener brings the built-in one back.
void set_capture_opener(CaptureOpener opener) {
  std::lock_guard lock(g_opener_mutex);
  g_opener = std::move(opener);
}

MediaSource::MediaSource(std::string source, std::map<std::string, std::string> options)
    : source_(std::move(source)), options_(std::move(options)) {}

// The hook runs last, when neither decoder nor container can use what the opener set up any more.
MediaSource::~MediaSource() {
  codec_.reset();
  format_.reset();
  if (on_close_) on_close_();
}

int MediaSource::interrupt_cb(void* self) { return static_cast<MediaSource*>(self)->interrupted_ ? 1 : 0; }

bool MediaSource::open(bool low_delay) {
  init_ffmpeg();
  const auto whitelist = protocol_whitelist(source_);
  if (!whitelist) {
    error_ = "unsupported address: " + vlog::without_userinfo(source_);
    return false;
  }
  AVDictionary* raw = nullptr;
  for (const auto& [k, v] : options_) av_dict_set(&raw, k.c_str(), v.c_str(), 0);
  // Set after the caller's options, so an entry of the same name among them is overwritten.
  av_dict_set(&raw, "protocol_whitelist", whitelist->c_str(), 0);
  // Holds the address of `raw`, because opening replaces the dictionary with the options left
  // over; whatever is there on return is freed.
  std::unique_ptr<AVDictionary*, void (*)(AVDictionary**)> opts(&raw, [](AVDictionary** d) { av_dict_free(d); });
  // FFmpeg keeps this pointer as long as the context lives, so the object must not move.
  const AVIOInterruptCB interrupt{&MediaSource::interrupt_cb, this};

  if (is_capture_device(source_)) {
    CaptureOpener opener;
    {
      std::lock_guard lock(g_opener_mutex);
      // Copied, so the lock is not held while a device opens.
      opener = g_opener;
    }
    CaptureHandle handle =
        opener ? opener(source_, &raw, interrupt, error_) : default_capture_opener(source_, &raw, interrupt, error_);
    if (!handle.context) {
      // An opener can fail after setting something up. on_close_ is not set yet, so the destructor
      // would not run the hook.
      if (handle.on_close) handle.on_close();
      if (error_.empty()) error_ = "the capture device did not open";
      return false;
    }
    format_.reset(handle.context);
    on_close_ = std::move(handle.on_close);
  } else {
    AVFormatContext* ctx = avformat_alloc_context();
    ctx->interrupt_callback = interrupt;
    // A plain path goes through the file protocol, whatever it looks like ("a:b" is no protocol here).
    const std::string url = scheme_of(source_).empty() ? "file:" + source_ : source_;
    const int rc = avformat_open_input(&ctx, url.c_str(), nullptr, &raw);
    // The context is already freed here, which is why format_ takes it only on success.
    if (rc < 0) {
      error_ = error_text(rc);
      return false;
    }
    format_.reset(ctx);
  }
  if (raw) {
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(raw, "", e, AV_DICT_IGNORE_SUFFIX))) vlog::debug("VIDEO: option not used: {}", e->key);
  }

  int rc = avformat_find_stream_info(format_.get(), nullptr);
  if (rc < 0) {
    error_ = error_text(rc);
    return false;
  }
  const AVCodec* decoder = nullptr;
  rc = av_find_best_stream(format_.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (rc < 0 || !decoder) {
    error_ = "no video stream";
    return false;
  }
  stream_ = format_->streams[rc];
  // Only the video stream is read.
  for (unsigned i = 0; i < format_->nb_streams; ++i) {
    if (format_->streams[i] != stream_) format_->streams[i]->discard = AVDISCARD_ALL;
  }
  codec_.reset(avcodec_alloc_context3(decoder));
  if (!codec_) {
    error_ = "out of memory";
    return false;
  }
  rc = avcodec_parameters_to_context(codec_.get(), stream_->codecpar);
  if (rc < 0) {
    error_ = error_text(rc);
    return false;
  }
  codec_->pkt_timebase = stream_->time_base;
  codec_->thread_count = 0;  // as many as FFmpeg thinks fit
  if (low_delay) {
    codec_->flags |= AV_CODEC_FLAG_LOW_DELAY;
    // Frame threads delay the output by about a picture per thread; slice threads share the work
    // within one picture.
    codec_->thread_type = FF_THREAD_SLICE;
  }
  rc = avcodec_open2(codec_.get(), decoder, nullptr);
  if (rc < 0) {
    error_ = error_text(rc);
    return false;
  }
  packet_.reset(av_packet_alloc());
  return true;
}

// Answers 1 with a picture in `frame`, 0 at the end and a negative FFmpeg code on failure. A
// packet is read only once the decoder has no picture ready.
int MediaSource::decode(AVFrame* frame) {
  if (!codec_) return AVERROR(EINVAL);
  for (;;) {
    int rc = avcodec_receive_frame(codec_.get(), frame);
    if (rc == 0) return 1;
    if (rc == AVERROR_EOF) return 0;
    if (rc != AVERROR(EAGAIN)) return rc;
    if (draining_) return 0;
    rc = av_read_frame(format_.get(), packet_.get());
    // The second test catches an end of file that is reported as some other error. The empty
    // packet then makes the decoder release its last pictures.
    if (rc == AVERROR_EOF || (rc < 0 && avio_feof(format_->pb))) {
      draining_ = true;
      avcodec_send_packet(codec_.get(), nullptr);
      continue;
    }
    if (rc < 0) {
      if (rc == AVERROR(EAGAIN)) continue;
      return rc;
    }
    if (packet_->stream_index == stream_->index) {
      rc = avcodec_send_packet(codec_.get(), packet_.get());
      // A broken packet costs one frame, not the stream.
      if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA) {
        av_packet_unref(packet_.get());
        return rc;
      }
    }
    av_packet_unref(packet_.get());
  }
}

// At a time base of 1/90000 and a start of 9000, 2.5 s becomes 225000 + 9000 = 234000. The
// position may lie before the wanted time, so the first pictures decoded can be earlier.
bool MediaSource::seek(double seconds) {
  if (!format_ || !stream_) return false;
  const int64_t ts = static_cast<int64_t>(std::llround(std::max(0.0, seconds) / av_q2d(stream_->time_base))) +
                     (stream_->start_time != AV_NOPTS_VALUE ? stream_->start_time : 0);
  int rc = av_seek_frame(format_.get(), stream_->index, ts, AVSEEK_FLAG_BACKWARD);
  if (rc < 0) rc = av_seek_frame(format_.get(), stream_->index, ts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
  if (rc < 0) {
    vlog::warning("VIDEO: seek to {:.3f} s failed: {}", seconds, error_text(rc));
    return false;
  }
  // Drops pictures of the old place and lets a drained decoder take packets again.
  avcodec_flush_buffers(codec_.get());
  draining_ = false;
  return true;
}

// The reverse of the sum in seek(): 234000 gives 2.5 again. A missing timestamp gives 0, just like
// the first picture.
double MediaSource::seconds(int64_t ts) const {
  if (!stream_ || ts == AV_NOPTS_VALUE) return 0.0;
  const int64_t start = stream_->start_time != AV_NOPTS_VALUE ? stream_->start_time : 0;
  return static_cast<double>(ts - start) * av_q2d(stream_->time_base);
}

// The stream's own length goes before the container's, which is counted in microseconds; 0 means
// unknown.
double MediaSource::duration() const {
  if (!format_) return 0.0;
  if (stream_ && stream_->duration != AV_NOPTS_VALUE) return stream_->duration * av_q2d(stream_->time_base);
  if (format_->duration != AV_NOPTS_VALUE) return static_cast<double>(format_->duration) / AV_TIME_BASE;
  return 0.0;
}

double MediaSource::frame_rate() const {
  if (!stream_) return 0.0;
  AVRational r = av_guess_frame_rate(format_.get(), stream_, nullptr);
  // A rate of 30000/1001 gives about 29.97; 0 stands for unknown and avoids a division by zero.
  return r.num > 0 && r.den > 0 ? av_q2d(r) : 0.0;
}

}  // namespace velquist::video

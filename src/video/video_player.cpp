/*
 * A decoding thread and a consumer calling get_frame share one bounded queue, guarded with the
 * rest of the changing state by the mutex m. The thread opens the source, then loops: take a seek
 * request, decode, queue the raw picture, and sleep when the queue is full or the stream has
 * ended. get_frame takes the front picture once the clock says it is due and converts it on the
 * caller's thread, outside m. Seeks, closing and freed queue space wake the thread through cv.
 * Pause and step are decided in get_frame alone, so a paused player still fills its queue.
 */
#include "video/video_player.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>

#include "util/log.h"
#include "video/media_source.h"

namespace velquist::video {

namespace {

// Monotonic, so a change of the system's wall time cannot make the video jump or stall.
double steady_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Frames kept ahead of the clock: a few for files, two for live sources (older ones are dropped).
constexpr std::size_t kFileQueue = 6;
constexpr std::size_t kLiveQueue = 2;
// How long to wait when no frame has been decoded yet.
constexpr double kIdleWait = 0.005;
// A player that fell this far behind its clock starts the clock again instead of rushing.
constexpr double kResyncLag = 0.5;

// The full-range ("J") formats are the limited-range ones with a flag set on the scaler.
AVPixelFormat plain_format(AVPixelFormat f, bool& full_range) {
  // Assumed true for the four J formats; the default branch takes it back and returns the format
  // unchanged.
  full_range = true;
  switch (f) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    default: full_range = false; return f;
  }
}

}  // namespace

// Keeps size and pts and converts without scaling. The result is null when no scaler can be
// created.
std::shared_ptr<VideoFrame> to_rgba(const VideoFrame& f) {
  auto out = std::make_shared<VideoFrame>();
  out->width = f.width;
  out->height = f.height;
  out->pts = f.pts;
  out->format = PixelFormat::rgba;
  out->linesize[0] = f.width * 4;
  out->planes[0].resize(static_cast<std::size_t>(out->linesize[0]) * f.height);
  // Already RGBA: copied row by row, because the source rows may be longer than the packed width *
  // 4 bytes of the copy.
  if (f.format == PixelFormat::rgba) {
    for (int y = 0; y < f.height; ++y)
      std::copy_n(f.planes[0].data() + static_cast<std::size_t>(y) * f.linesize[0], out->linesize[0],
                  out->planes[0].data() + static_cast<std::size_t>(y) * out->linesize[0]);
    return out;
  }
  SwsPtr sws(sws_getContext(f.width, f.height, AV_PIX_FMT_YUV420P, f.width, f.height, AV_PIX_FMT_RGBA, SWS_BILINEAR,
                            nullptr, nullptr, nullptr));
  if (!sws) return nullptr;
  const uint8_t* src[4] = {f.planes[0].data(), f.planes[1].data(), f.planes[2].data(), nullptr};
  const int src_ls[4] = {f.linesize[0], f.linesize[1], f.linesize[2], 0};
  uint8_t* dst[4] = {out->planes[0].data(), nullptr, nullptr, nullptr};
  const int dst_ls[4] = {out->linesize[0], 0, 0, 0};
  sws_scale(sws.get(), src, src_ls, 0, f.height, dst, dst_ls);
  return out;
}

struct VideoPlayer::Impl {
  std::string source;
  PlayerOptions opts;
  Callback callback;

  // Guards the queue, the flags, the clock and the output settings. source, opts and callback are
  // set before the thread starts and are read without it. The callback is called with m released,
  // so it may use the player's getters without deadlock.
  mutable std::mutex m;
  std::condition_variable cv;
  // Decoded pictures wait unconverted: scaling and conversion happen when a frame is taken, with the size
  // and format asked for then, and only for frames that are shown.
  struct Decoded {
    std::shared_ptr<AVFrame> frame;
    double pts;
  };
  std::deque<Decoded> queue;
  // Serialises use of the one cached scaler between callers of get_frame. convert takes m while
  // this is held, so this must not be acquired with m held.
  std::mutex convert_m;
  SwsPtr sws;
  PlayerMetadata meta;
  bool quit = false;
  // Set at the end of the stream or on an error; the thread then sleeps until a seek or quit.
  // Pictures still queued are handed out before get_frame reports the end.
  bool decode_done = false;
  bool paused = true;
  bool step_pending = false;
  // Target in seconds and whether it is precise. A newer request replaces one not yet taken, so a
  // quick series of seeks costs only the last.
  std::optional<std::pair<double, bool>> seek_request;
  // Asks get_frame to pin the clock to the next picture it looks at: that picture becomes due at
  // once and later ones are timed from it.
  bool clock_reset = true;
  // A pair: the steady time clock_base corresponds to the stream time pts_base. With 100.0 and
  // 2.0, a picture at pts 2.04 is due at 100.04.
  double clock_base = 0.0;
  double pts_base = 0.0;
  double last_pts = 0.0;
  double frame_duration = 1.0 / 30;
  int out_w = -1, out_h = -1;
  PixelFormat out_fmt = PixelFormat::rgba;
  std::string error;
  // Points into the stack of run, for close to interrupt a blocking read; valid only while
  // non-null and under m.
  MediaSource* running = nullptr;
  std::thread thread;

  // Despite the option's name the queue is bounded either way. With infinite_buffer the thread
  // waits for room; without it the oldest pictures make way.
  std::size_t capacity() const { return opts.infinite_buffer ? kFileQueue : kLiveQueue; }
  void run();
  std::shared_ptr<VideoFrame> convert(AVFrame* f, SwsPtr& sws, double pts);
  void fail(const std::string& what);
};

void VideoPlayer::Impl::fail(const std::string& what) {
  {
    std::lock_guard lock(m);
    error = what;
  }
  vlog::error("VIDEO: {}: {}", vlog::outside_text(source), vlog::outside_text(what));
  // The message is out before anyone can see the end.
  if (callback) callback("error: " + what);
  {
    std::lock_guard lock(m);
    decode_done = true;
  }
  cv.notify_all();
}

// Runs on the caller's thread without m, which it takes briefly to copy the wanted size and
// format, so a slow conversion does not hold up decoding. Null means the picture has no size or no
// scaler could be made.
std::shared_ptr<VideoFrame> VideoPlayer::Impl::convert(AVFrame* f, SwsPtr& sws, double pts) {
  int want_w, want_h;
  PixelFormat fmt;
  {
    std::lock_guard lock(m);
    want_w = out_w;
    want_h = out_h;
    fmt = out_fmt;
  }
  const int sw = f->width, sh = f->height;
  if (sw <= 0 || sh <= 0) return nullptr;
  // An unset pixel shape counts as square. For 720x576 with pixels of 16:15 the aspect is 768/576
  // = 1.333, so a wanted width of 640 gives a height of 480. With both sides given, the picture is
  // stretched to exactly that size.
  const double sar = f->sample_aspect_ratio.num > 0 && f->sample_aspect_ratio.den > 0 ? av_q2d(f->sample_aspect_ratio) : 1.0;
  const double aspect = sw * sar / sh;
  int dw = sw, dh = sh;
  if (want_w > 0 && want_h > 0) {
    dw = want_w, dh = want_h;
  } else if (want_w > 0) {
    dw = want_w, dh = static_cast<int>(std::lround(want_w / aspect));
  } else if (want_h > 0) {
    dh = want_h, dw = static_cast<int>(std::lround(want_h * aspect));
  }
  dw = std::clamp(dw, 2, 8192);
  dh = std::clamp(dh, 2, 8192);
  // The chroma planes are half as wide and high, so both sides must be even: 853 becomes 852. The
  // clamp before it guarantees that at least 2 remains.
  if (fmt == PixelFormat::yuv420p) dw &= ~1, dh &= ~1;

  bool full_range = false;
  const AVPixelFormat src_fmt = plain_format(static_cast<AVPixelFormat>(f->format), full_range);
  const AVPixelFormat dst_fmt = fmt == PixelFormat::rgba ? AV_PIX_FMT_RGBA : AV_PIX_FMT_YUV420P;
  // The cached context is reused while sizes and formats stay the same and otherwise freed and
  // replaced by FFmpeg, hence release: ownership passes in and comes back through the result.
  sws.reset(sws_getCachedContext(sws.release(), sw, sh, src_fmt, dw, dh, dst_fmt, SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!sws) return nullptr;
  // The range can be told by the pixel format or by the frame itself. The input is marked full
  // range; RGBA output is full range too, while yuv420p output is limited. The other details are
  // read first and passed back unchanged.
  if (full_range || f->color_range == AVCOL_RANGE_JPEG) {
    int* inv_table;
    int* table;
    int src_range, dst_range, brightness, contrast, saturation;
    sws_getColorspaceDetails(sws.get(), &inv_table, &src_range, &table, &dst_range, &brightness, &contrast, &saturation);
    sws_setColorspaceDetails(sws.get(), inv_table, 1, table, fmt == PixelFormat::rgba ? 1 : 0, brightness, contrast, saturation);
  }

  auto out = std::make_shared<VideoFrame>();
  out->width = dw;
  out->height = dh;
  out->format = fmt;
  out->pts = pts;
  uint8_t* dst[4] = {nullptr, nullptr, nullptr, nullptr};
  int dst_ls[4] = {0, 0, 0, 0};
  if (fmt == PixelFormat::rgba) {
    out->linesize[0] = dw * 4;
    out->planes[0].resize(static_cast<std::size_t>(out->linesize[0]) * dh);
  } else {
    out->linesize[0] = dw;
    out->linesize[1] = out->linesize[2] = dw / 2;
    out->planes[0].resize(static_cast<std::size_t>(dw) * dh);
    out->planes[1].resize(static_cast<std::size_t>(dw / 2) * (dh / 2));
    out->planes[2].resize(static_cast<std::size_t>(dw / 2) * (dh / 2));
  }
  for (int i = 0; i < 3; ++i) {
    dst[i] = out->planes[i].empty() ? nullptr : out->planes[i].data();
    dst_ls[i] = out->linesize[i];
  }
  sws_scale(sws.get(), f->data, f->linesize, 0, sh, dst, dst_ls);
  return out;
}

void VideoPlayer::Impl::run() {
  MediaSource src(source, opts.input_options);
  {
    std::lock_guard lock(m);
    // Checked under the same lock that publishes running: a close before this point finds nothing
    // to interrupt but is seen here, and a later one finds the source.
    if (quit) return;
    running = &src;
  }
  // Declared after src and so destroyed before it: running is null by the time the source goes
  // away, on every way out.
  struct Unregister {
    Impl* self;
    ~Unregister() {
      std::lock_guard lock(self->m);
      self->running = nullptr;
    }
  } unregister{this};
  if (!src.open(opts.low_delay)) {
    fail(src.error());
    return;
  }
  {
    std::lock_guard lock(m);
    // A live source may tell its format and size only with its first decoded frame (filled in below).
    const char* name = av_get_pix_fmt_name(src.codec()->pix_fmt);
    meta.src_pix_fmt = name ? name : "";
    meta.src_width = src.codec()->width;
    meta.src_height = src.codec()->height;
    meta.duration = src.duration();
    meta.frame_rate = src.frame_rate();
    // Without a known rate the default of 1/30 s stays.
    if (meta.frame_rate > 0) frame_duration = 1.0 / meta.frame_rate;
  }
  vlog::debug("VIDEO: opened {}: {} {}x{}, {:.3f} s", vlog::outside_text(source), meta.src_pix_fmt, meta.src_width, meta.src_height,
              meta.duration);
  bool meta_incomplete;
  {
    std::lock_guard lock(m);
    meta_incomplete = meta.src_pix_fmt.empty() || meta.src_width <= 0 || meta.src_height <= 0;
  }
  FramePtr frame(av_frame_alloc());
  std::optional<double> precise_target;
  for (;;) {
    std::optional<std::pair<double, bool>> seek;
    {
      std::unique_lock lock(m);
      if (quit) break;
      if (decode_done && !seek_request) {
        cv.wait(lock, [&] { return quit || seek_request.has_value(); });
        if (quit) break;
      }
      seek.swap(seek_request);
      // Taken with the request: an end of stream reached just before it must not read as the end of
      // the clip while the seek is still being made.
      if (seek) decode_done = false;
    }
    if (seek) {
      src.seek(seek->first);
      precise_target.reset();
      if (seek->second) precise_target = seek->first;
      std::lock_guard lock(m);
      queue.clear();
      decode_done = false;
      clock_reset = true;
      // Back to the top before decoding, so that a stop or a newer seek made meanwhile is honoured
      // first.
      continue;
    }
    const int rc = src.decode(frame.get());
    if (rc == 0) {
      // The callback hears of the end before decode_done makes it visible to get_frame. The next
      // pass then sleeps, so the end is reported once for each time it is reached.
      if (callback) callback("eof");
      {
        std::lock_guard lock(m);
        decode_done = true;
      }
      cv.notify_all();
      continue;
    }
    // close interrupts the read, which then fails too; with quit set that is a normal stop, not an
    // error. After a real failure decode_done parks the loop until a seek, instead of retrying at
    // full speed.
    if (rc < 0) {
      bool stopping;
      {
        std::lock_guard lock(m);
        stopping = quit;
      }
      if (!stopping) fail(error_text(rc));
      continue;
    }
    if (meta_incomplete) {
      std::lock_guard lock(m);
      if (meta.src_pix_fmt.empty()) {
        const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame->format));
        meta.src_pix_fmt = name ? name : "unknown";
      }
      if (meta.src_width <= 0 || meta.src_height <= 0) meta.src_width = frame->width, meta.src_height = frame->height;
      meta_incomplete = false;
    }
    const int64_t ts = frame->best_effort_timestamp;
    const double pts = src.seconds(ts);
    // A seek lands on a key frame at or before the target, so earlier pictures are decoded and
    // dropped. Half a frame of tolerance picks the nearest one: at 30 fps and target 10.0 the
    // limit is 9.983, so 9.967 is dropped and 10.0 is kept.
    if (precise_target && pts + 1e-3 < *precise_target - frame_duration / 2) {
      av_frame_unref(frame.get());
      continue;
    }
    precise_target.reset();
    // The clone refers to the same picture data without copying it, so the working frame can be
    // released and reused for the next decode.
    Decoded out{std::shared_ptr<AVFrame>(av_frame_clone(frame.get()), [](AVFrame* f) { av_frame_free(&f); }), pts};
    av_frame_unref(frame.get());
    if (!out.frame) continue;
    std::unique_lock lock(m);
    // Must also wake for a seek or quit: a paused caller takes nothing from a full queue, and the
    // thread would otherwise sleep through both.
    if (opts.infinite_buffer) cv.wait(lock, [&] { return quit || seek_request.has_value() || queue.size() < capacity(); });
    // A frame decoded before a seek or a stop was asked for is not shown.
    if (quit || seek_request) continue;
    if (!opts.infinite_buffer) {
      while (queue.size() >= capacity()) queue.pop_front();
    }
    queue.push_back(std::move(out));
  }
}

// The thread is started last, since it reads the fields set above without a lock. Opening happens
// on that thread, so a failure shows up through the callback and error(), not here.
VideoPlayer::VideoPlayer(std::string source, PlayerOptions options, Callback callback) : impl_(std::make_unique<Impl>()) {
  init_ffmpeg();
  impl_->source = std::move(source);
  impl_->opts = std::move(options);
  impl_->callback = std::move(callback);
  impl_->paused = impl_->opts.paused;
  impl_->out_fmt = impl_->opts.out_fmt;
  impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

VideoPlayer::~VideoPlayer() { close(); }

// Can be called repeatedly. The callback runs on the thread joined here, so it must not call this.
void VideoPlayer::close() {
  {
    std::lock_guard lock(impl_->m);
    impl_->quit = true;
    if (impl_->running) impl_->running->interrupt();
  }
  impl_->cv.notify_all();
  if (impl_->thread.joinable()) impl_->thread.join();
}

PlayerMetadata VideoPlayer::metadata() const {
  std::lock_guard lock(impl_->m);
  return impl_->meta;
}

// Does not block for a picture: it answers with a state and a time to wait. The order of checks
// matters: a pause hides the end of the stream, and the end is reported only once the queue is
// empty.
FrameResult VideoPlayer::get_frame() {
  Impl& s = *impl_;
  std::unique_lock lock(s.m);
  FrameResult r;
  if (s.paused && !s.step_pending) {
    r.kind = FrameResult::Kind::paused;
    return r;
  }
  if (s.queue.empty()) {
    if (s.decode_done && !s.seek_request) {
      r.kind = FrameResult::Kind::eof;
    } else {
      r.kind = FrameResult::Kind::wait;
      r.wait = kIdleWait;
    }
    return r;
  }
  const double now = steady_seconds();
  if (!s.opts.zero_pts) {
    // A step restarts the clock as well, so the stepped picture is due at once however long the
    // player stood.
    if (s.clock_reset || s.step_pending) {
      s.clock_base = now;
      s.pts_base = s.queue.front().pts;
      s.clock_reset = false;
    }
    auto due = [&](const Impl::Decoded& f) { return s.clock_base + (f.pts - s.pts_base); };
    const double d = due(s.queue.front());
    // One millisecond early counts as due. With the picture due at 100.04 and now at 100.01, the
    // caller is told to wait 0.03 s.
    if (now + 0.001 < d) {
      r.kind = FrameResult::Kind::wait;
      r.wait = d - now;
      return r;
    }
    // Drops the front only while its successor is due too, so at least one picture is left to
    // show.
    if (s.opts.framedrop) {
      while (s.queue.size() > 1 && due(s.queue[1]) <= now) s.queue.pop_front();
    }
    // After a stall of more than half a second, this picture becomes the new zero of the clock and
    // those after it play at normal speed.
    if (now - due(s.queue.front()) > kResyncLag) {
      s.clock_base = now;
      s.pts_base = s.queue.front().pts;
    }
  }
  r.kind = FrameResult::Kind::frame;
  const Impl::Decoded taken = s.queue.front();
  s.queue.pop_front();
  s.last_pts = taken.pts;
  if (s.step_pending) {
    s.step_pending = false;
    s.paused = true;
  }
  if (s.opts.zero_pts) {
    r.wait = 0.0;
  } else if (!s.queue.empty()) {
    r.wait = std::max(0.0, s.clock_base + (s.queue.front().pts - s.pts_base) - now);
  } else {
    // The next picture is not decoded yet, so its time is unknown; one frame's duration stands in
    // for it.
    r.wait = s.frame_duration;
  }
  lock.unlock();
  // A place in the queue is free: wakes the thread if it waits for room. m is released before
  // convert_m is taken, which keeps the lock order.
  s.cv.notify_all();
  {
    std::lock_guard convert_lock(s.convert_m);
    r.frame = s.convert(taken.frame.get(), s.sws, taken.pts);
  }
  // The picture is already off the queue, so a failed conversion skips it and the caller tries
  // again with the next.
  if (!r.frame) {
    r.kind = FrameResult::Kind::wait;
    r.wait = kIdleWait;
  }
  return r;
}

void VideoPlayer::set_pause(bool paused) {
  std::lock_guard lock(impl_->m);
  // Returning early keeps a pending step alive when an already paused player is paused again.
  if (paused == impl_->paused) return;
  impl_->paused = paused;
  // Time spent paused must not count as lag, so the clock starts afresh at the next picture.
  if (!paused) impl_->clock_reset = true;
  impl_->step_pending = false;
}

bool VideoPlayer::paused() const {
  std::lock_guard lock(impl_->m);
  return impl_->paused;
}

// Also works while playing: the next picture handed out leaves the player paused. Calls made
// before that picture is taken merge into one step.
void VideoPlayer::step() {
  std::lock_guard lock(impl_->m);
  impl_->step_pending = true;
}

void VideoPlayer::seek(double seconds, bool precise) {
  {
    std::lock_guard lock(impl_->m);
    impl_->seek_request = std::make_pair(seconds, precise);
    // Pictures from the old position go at once, so get_frame cannot show one while the thread has
    // yet to act on the request.
    impl_->queue.clear();
    impl_->decode_done = false;
    impl_->last_pts = seconds;
    // A paused player still shows the picture it was sent to.
    if (impl_->paused) impl_->step_pending = true;
  }
  impl_->cv.notify_all();
}

// Takes effect with the next picture taken, even one already queued, because queued pictures are
// unconverted.
void VideoPlayer::set_size(int width, int height) {
  std::lock_guard lock(impl_->m);
  impl_->out_w = width;
  impl_->out_h = height;
}

void VideoPlayer::set_output_format(PixelFormat format) {
  std::lock_guard lock(impl_->m);
  impl_->out_fmt = format;
}

double VideoPlayer::pts() const {
  std::lock_guard lock(impl_->m);
  return impl_->last_pts;
}

// Runs on between pictures: with pts_base 12.0 and clock_base 100.0, at steady time 101.5 it
// answers 13.5.
std::optional<double> VideoPlayer::clock() const {
  std::lock_guard lock(impl_->m);
  const Impl& s = *impl_;
  if (s.opts.zero_pts || s.paused || s.step_pending || s.clock_reset || s.seek_request) return std::nullopt;
  return s.pts_base + (steady_seconds() - s.clock_base);
}

std::string VideoPlayer::error() const {
  std::lock_guard lock(impl_->m);
  return impl_->error;
}

}  // namespace velquist::video

/*
 * Turns each job's source video into one MP4 per entry of RESOLUTIONS, using FFmpeg to decode,
 * scale and encode the picture and passing audio packets through without decoding them.
 * transcode() walks jobs and sizes and calls transcode_step(), which reads packets, keeps the
 * latest decoded picture in hand and gives it to an Output once for each 1/30 s slot it covers.
 * Output owns the encoder, scaler and muxer, and must be ended with finish() to be a complete
 * file. The members steps_, completed_ and reuse_input_ carry progress and the preferred input
 * from one copy to the next.
 */
#include "video/video_transcoder.h"

#include "util/log.h"
#include "video/ffmpeg_util.h"
#include "video/media_source.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace velquist::video {

namespace {

constexpr AVRational kOutputTimeBase{1, OUTPUT_FPS};

// FFmpeg reports errors as negative numbers, so zero and positive results pass. Codes that are a
// normal outcome, such as EAGAIN or end of file, are negative too and must be handled by the
// caller first.
void check(int rc, const char* what) {
  if (rc < 0) throw std::runtime_error(std::string(what) + ": " + error_text(rc));
}

struct OutputCloser {
  void operator()(AVFormatContext* c) const {
    if (!c) return;
    // Closes the file when an Output is dropped before finish(). After finish() pb is already
    // null, because avio_closep clears it, so the file is not closed twice.
    if (c->pb && !(c->oformat->flags & AVFMT_NOFILE)) avio_closep(&c->pb);
    avformat_free_context(c);
  }
};
using OutputPtr = std::unique_ptr<AVFormatContext, OutputCloser>;

// One copy in the making: the output file, its encoder and the scaler into its size.
class Output {
 public:
  // Streams and the open encoder must be complete before the header is written, which is why the
  // file is opened last. If a step throws, the members built so far release what they hold.
  Output(const std::string& path, VideoSize size, const AVCodecContext* decoder, const AVStream* audio_in)
      : size_(size) {
    AVFormatContext* ctx = nullptr;
    check(avformat_alloc_output_context2(&ctx, nullptr, "mp4", path.c_str()), "output");
    format_.reset(ctx);

    const AVCodec* encoder = avcodec_find_encoder_by_name("libx264");
    if (!encoder) throw std::runtime_error("the H.264 encoder libx264 is not available");
    video_ = avformat_new_stream(ctx, nullptr);
    if (!video_) throw std::runtime_error("out of memory");
    encoder_.reset(avcodec_alloc_context3(encoder));
    if (!encoder_) throw std::runtime_error("out of memory");
    encoder_->width = size.width;
    encoder_->height = size.height;
    encoder_->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder_->time_base = kOutputTimeBase;
    encoder_->framerate = AVRational{OUTPUT_FPS, 1};
    encoder_->sample_aspect_ratio = AVRational{1, 1};
    // MP4 keeps the codec's parameter sets in the file header rather than in the packets. The flag
    // has to be set before avcodec_open2 so that they land in extradata, which is then copied to
    // the stream.
    if (ctx->oformat->flags & AVFMT_GLOBALHEADER) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* raw = nullptr;
    av_dict_set(&raw, "crf", "30", 0);
    av_dict_set(&raw, "preset", "ultrafast", 0);
    // avcodec_open2 replaces raw with a dictionary of the options it did not use. The guard holds
    // the address of raw, not its value, so it frees whatever is there at the end, also when check
    // throws.
    std::unique_ptr<AVDictionary*, void (*)(AVDictionary**)> opts(&raw, [](AVDictionary** d) { av_dict_free(d); });
    check(avcodec_open2(encoder_.get(), encoder, &raw), "encoder");
    check(avcodec_parameters_from_context(video_->codecpar, encoder_.get()), "encoder parameters");
    video_->time_base = kOutputTimeBase;

    if (audio_in) {
      audio_ = avformat_new_stream(ctx, nullptr);
      if (!audio_) throw std::runtime_error("out of memory");
      check(avcodec_parameters_copy(audio_->codecpar, audio_in->codecpar), "audio parameters");
      // The tag belongs to the source's container. Zero lets the MP4 muxer choose one that is
      // valid for its own format.
      audio_->codecpar->codec_tag = 0;
      audio_->time_base = audio_in->time_base;
    }

    sws_.reset(sws_getContext(decoder->width, decoder->height, decoder->pix_fmt, size.width, size.height,
                              AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!sws_) throw std::runtime_error("no scaler for the input's picture format");
    scaled_.reset(av_frame_alloc());
    scaled_->format = AV_PIX_FMT_YUV420P;
    scaled_->width = size.width;
    scaled_->height = size.height;
    // The buffer is sized from format, width and height, so these must be set beforehand.
    check(av_frame_get_buffer(scaled_.get(), 0), "frame");
    packet_.reset(av_packet_alloc());

    // The container is named by its format, not by the temporary file name.
    check(avio_open(&ctx->pb, path.c_str(), AVIO_FLAG_WRITE), "output file");
    // Writing the header may change the time bases of the streams. The values set above are only
    // requests, so packets are rescaled later to whatever video_->time_base and audio_->time_base
    // then hold.
    check(avformat_write_header(ctx, nullptr), "output header");
    audio_in_tb_ = audio_in ? audio_in->time_base : AVRational{1, 1};
  }

  void write_audio(AVPacket* packet) {
    if (!audio_) return;
    av_packet_rescale_ts(packet, audio_in_tb_, audio_->time_base);
    packet->stream_index = audio_->index;
    packet->pos = -1;
    check(av_interleaved_write_frame(format_.get(), packet), "audio");
  }

  // Writes `frame` as output frame n.
  void write_video(const AVFrame* frame, std::int64_t n) {
    // The encoder may still hold a reference to the previous picture's buffer. This gives the
    // frame a fresh buffer in that case, since scaling into the shared one would alter a picture
    // not yet encoded.
    check(av_frame_make_writable(scaled_.get()), "frame");
    sws_scale(sws_.get(), frame->data, frame->linesize, 0, frame->height, scaled_->data, scaled_->linesize);
    scaled_->pts = n;
    check(avcodec_send_frame(encoder_.get(), scaled_.get()), "encoding");
    drain(false);
  }

  // A null frame tells the encoder that no more will come, and drain(true) then collects the
  // pictures it was still holding. The trailer has to follow the last packet and precede the
  // close.
  void finish() {
    check(avcodec_send_frame(encoder_.get(), nullptr), "encoding");
    drain(true);
    check(av_write_trailer(format_.get()), "output trailer");
    check(avio_closep(&format_->pb), "closing the output");
  }

 private:
  void drain(bool flushing) {
    for (;;) {
      const int rc = avcodec_receive_packet(encoder_.get(), packet_.get());
      // EAGAIN means the encoder wants more frames, which is normal between pictures. While
      // flushing no frame can follow, so there it falls through to check and throws.
      if (rc == AVERROR(EAGAIN) && !flushing) return;
      if (rc == AVERROR_EOF) return;
      check(rc, "encoding");
      // Encoder time stamps count output frames. If the muxer chose 1/15360 as its time base,
      // frame 1 becomes 512.
      av_packet_rescale_ts(packet_.get(), encoder_->time_base, video_->time_base);
      packet_->stream_index = video_->index;
      check(av_interleaved_write_frame(format_.get(), packet_.get()), "video");
    }
  }

  VideoSize size_;
  OutputPtr format_;
  CodecContextPtr encoder_;
  AVStream* video_ = nullptr;
  AVStream* audio_ = nullptr;
  AVRational audio_in_tb_{1, 1};
  SwsPtr sws_;
  FramePtr scaled_;
  PacketPtr packet_;
};

}  // namespace

std::string transcoded_video_name(int camera, std::int64_t session_id, int height) {
  return "video_" + std::to_string(camera) + "_" + std::to_string(session_id) + "_" + std::to_string(height) +
         "p.mp4";
}

// The numbers are returned as text, so leading zeros survive and no length can overflow. For
// example, "video_0_-5_720p.mp4" gives "0", "-5" and "720".
std::optional<TranscodedVideoName> match_transcoded_video_name(const std::string& file_name) {
  // "video_" digits "_" [-] digits "_" digits "p.mp4", and nothing else.
  std::string_view rest(file_name);
  auto take = [&rest](std::string_view text) {
    if (rest.substr(0, text.size()) != text) return false;
    rest.remove_prefix(text.size());
    return true;
  };
  auto number = [&rest](bool sign) {
    std::size_t n = sign && !rest.empty() && rest[0] == '-' ? 1 : 0;
    // Remembering where the digits start makes a lone "-" fail: n stays equal to first_digit and
    // nothing is consumed.
    const std::size_t first_digit = n;
    while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9') ++n;
    if (n == first_digit) return std::optional<std::string>();
    std::optional<std::string> out(std::string(rest.substr(0, n)));
    rest.remove_prefix(n);
    return out;
  };
  if (!take("video_")) return std::nullopt;
  auto camera = number(false);
  if (!camera || !take("_")) return std::nullopt;
  auto session = number(true);
  if (!session || !take("_")) return std::nullopt;
  auto height = number(false);
  if (!height || !take("p.mp4") || !rest.empty()) return std::nullopt;
  return TranscodedVideoName{std::move(*camera), std::move(*session), std::move(*height)};
}

VideoTranscoder::VideoTranscoder(std::vector<TranscodeJob> jobs, std::string videos_dir, TranscodeProgress progress)
    : jobs_(std::move(jobs)), videos_dir_(std::move(videos_dir)), progress_(std::move(progress)) {}

void VideoTranscoder::report(int percent, const std::string& text) {
  if (progress_) progress_(percent, text);
}

void VideoTranscoder::transcode() {
  // Each copy gets an equal share of 100 percent. One job makes 3 steps, so a 10 s video ends its
  // first copy at frame 299, 9.97 s / 30 s, which is 33, and the second copy counts on from there.
  steps_ = 3 * static_cast<int>(jobs_.size());
  completed_ = 0;
  const auto start = std::chrono::steady_clock::now();
  for (const auto& job : jobs_) {
    // Cleared for each job, or the next job would be made from the previous job's video.
    reuse_input_.reset();
    for (const auto& size : RESOLUTIONS) {
      const std::string output =
          (std::filesystem::path(videos_dir_) / transcoded_video_name(job.camera, job.session_id, size.height)).string();
      try {
        const int last = transcode_step(reuse_input_.value_or(job.input), output, size);
        completed_ += last;
        // The first copy that succeeds becomes the input of the job's remaining sizes. If the
        // 1280x720 copy fails, the next size is read from the job's own input again.
        if (!reuse_input_) reuse_input_ = output;
        vlog::info("VideoTranscoder: Successfully transcoded video - {}p", size.height);
      } catch (const std::exception& e) {
        vlog::warning("VideoTranscoder: Error transcoding the video {}", e.what());
        report(0, ERROR_TEXT);
      }
    }
  }
  const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  vlog::info("VideoTranscoder: Transcoding videos took {} seconds", took);
}

int VideoTranscoder::transcode_step(const std::string& input, const std::string& output, VideoSize size) {
  MediaSource source(input);
  if (!source.open()) throw std::runtime_error(input + ": " + source.error());
  AVFormatContext* in = source.format();
  AVStream* video_in = source.stream();
  AVStream* audio_in = nullptr;
  const int audio_index = av_find_best_stream(in, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (audio_index >= 0) {
    audio_in = in->streams[audio_index];
    // Makes the demuxer deliver this stream's packets even if it had been marked to be skipped.
    audio_in->discard = AVDISCARD_DEFAULT;
  }

  // Written under a name of its own and renamed when whole: the video gauge must never find a partial copy.
  const std::string partial = output + "." + std::to_string(::getpid()) + ".part";
  // Declared before out, so on an exception the Output closes its file first and the removal
  // follows. The error_code form of remove is used because a throw from a destructor during
  // unwinding would end the program.
  struct Cleanup {
    const std::string& path;
    bool keep = false;
    ~Cleanup() {
      if (!keep) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
      }
    }
  } cleanup{partial};

  std::optional<Output> out;
  out.emplace(partial, size, source.codec(), audio_in);

  const double duration = source.duration();
  // The lower bounds keep the division in emit_until away from zero when the duration or the step
  // count is 0.
  const double progress_base = std::max(duration, 1e-3) * std::max(steps_, 1);
  int last_progress = 0;

  const AVRational tb = video_in->time_base;
  FramePtr held(av_frame_alloc());  // the latest decoded frame not yet superseded
  FramePtr decoded(av_frame_alloc());
  std::optional<std::int64_t> origin;  // the first frame's time stamp: output time 0
  std::int64_t held_ts = 0;
  bool have_held = false;
  std::int64_t n = 0;  // next output frame

  // With 15 fps input, the picture at 1/15 s causes output frames 0 and 1 to be written from the
  // held one; frame 2 falls exactly on the limit and is left to the new picture. With 60 fps
  // input, every second picture is replaced before any output frame needs it. av_compare_ts
  // compares across the two time bases without rounding drift.
  auto emit_until = [&](std::int64_t ts_limit, bool inclusive_end) {
    // Output frames whose time lies before ts_limit (stream ticks from the origin) show the held frame.
    while (have_held) {
      const int cmp = av_compare_ts(n, kOutputTimeBase, ts_limit, tb);
      if (cmp > 0 || (cmp == 0 && !inclusive_end)) break;
      out->write_video(held.get(), n);
      const double seconds = static_cast<double>(n) / OUTPUT_FPS;
      last_progress = static_cast<int>(std::lround(seconds / progress_base * 100.0));
      report(completed_ + last_progress, PROGRESS_TEXT);
      ++n;
    }
  };
  auto take_frame = [&](AVFrame* frame) {
    std::int64_t ts = frame->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) ts = frame->pts;
    if (ts == AV_NOPTS_VALUE) ts = have_held ? held_ts + 1 : 0;
    // Later stamps are counted from this one: with a first stamp of 9000, a picture at 12000 lies
    // at 3000.
    if (!origin) origin = ts;
    ts -= *origin;
    if (have_held && ts <= held_ts) {
      // Out of order or repeated stamp: the newer picture replaces the held one at its time.
      av_frame_unref(held.get());
      av_frame_move_ref(held.get(), frame);
      return;
    }
    // Output frames before this frame's time show the held one.
    emit_until(ts, false);
    // Only now may the held picture go, since emit_until has just read it. The unref comes first
    // because av_frame_move_ref overwrites its target without freeing it.
    av_frame_unref(held.get());
    av_frame_move_ref(held.get(), frame);
    held_ts = ts;
    have_held = true;
  };
  // Called after each packet sent, so the decoder has room for the next one. One packet may yield
  // no picture or several.
  auto receive_all = [&]() {
    for (;;) {
      const int rc = avcodec_receive_frame(source.codec(), decoded.get());
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
      check(rc, "decoding");
      take_frame(decoded.get());
    }
  };

  PacketPtr packet(av_packet_alloc());
  for (;;) {
    const int rc = av_read_frame(in, packet.get());
    if (rc == AVERROR_EOF) break;
    check(rc, "reading the input");
    if (packet->dts == AV_NOPTS_VALUE) {
      // The continue skips the unref at the end of the loop, so the packet's data is released
      // here.
      av_packet_unref(packet.get());
      continue;
    }
    if (audio_in && packet->stream_index == audio_in->index) {
      // The muxer takes over the packet's reference and leaves it blank, so the unref below does
      // no harm.
      out->write_audio(packet.get());
    } else if (packet->stream_index == video_in->index) {
      const int sent = avcodec_send_packet(source.codec(), packet.get());
      // A broken packet costs one picture, not the copy.
      if (sent < 0 && sent != AVERROR_INVALIDDATA) check(sent, "decoding");
      receive_all();
    }
    av_packet_unref(packet.get());
  }
  // The null packet starts draining: pictures the decoder held back for reordering come out now
  // and would otherwise be missing from the end.
  check(avcodec_send_packet(source.codec(), nullptr), "decoding");
  receive_all();
  if (!have_held) throw std::runtime_error("no video frame could be decoded");

  // The last picture lasts one input frame: the copy keeps the input's duration.
  std::int64_t end_ts = held_ts;
  const AVRational rate = video_in->avg_frame_rate.num > 0 ? video_in->avg_frame_rate : video_in->r_frame_rate;
  if (rate.num > 0 && rate.den > 0) {
    // At 25 fps with a 1/1000 time base this adds 40 ticks. A last picture at 960 then ends at
    // 1000, and output stops after frame 29, giving 30 frames for one second. The minimum of 1
    // covers a coarse time base where the result rounds to 0.
    end_ts += std::max<std::int64_t>(1, av_rescale_q(1, av_inv_q(rate), tb));
  } else {
    end_ts += 1;
  }
  emit_until(end_ts, false);
  out->finish();
  out.reset();
  // The file is complete and closed by now. Both names lie in the same folder, so the rename swaps
  // the name in one step; if it throws, keep is still false and the partial file is removed.
  std::filesystem::rename(partial, output);
  cleanup.keep = true;
  return last_progress;
}

}  // namespace velquist::video

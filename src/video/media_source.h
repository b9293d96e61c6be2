#pragma once
// Opening, demuxing and decoding the video stream of a file, a capture device or a camera address.
// FFmpeg opens only the protocols the source needs: "file" for a path, the capture device through its
// opener, and for an address the protocols its scheme runs on. The transcoder of imported session videos
// shares this layer with the video widget.
#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "video/ffmpeg_util.h"

namespace velquist::video {

// True for Linux video capture devices ("/dev/video0").
bool is_capture_device(const std::string& source);

// The FFmpeg protocols a source may use, or no value for an address whose scheme is not supported.
std::optional<std::string> protocol_whitelist(const std::string& source);

// Opens a capture device with the given demuxer options (input_format, video_size, framerate...). On
// failure returns null and sets error. `on_close` (may stay empty) runs after the context is closed.
struct CaptureHandle {
  AVFormatContext* context = nullptr;
  std::function<void()> on_close;
};
using CaptureOpener =
    std::function<CaptureHandle(const std::string& device, AVDictionary** options, AVIOInterruptCB interrupt, std::string& error)>;

// The opener in use: by default FFmpeg's video-capture input; tests substitute a fake camera. Passing an
// empty function restores the default.
void set_capture_opener(CaptureOpener opener);

class MediaSource {
 public:
  // source: a file path, a capture device path or an address. options: demuxer options (the capture
  // options of a camera; any of FFmpeg's format options).
  MediaSource(std::string source, std::map<std::string, std::string> options = {});
  ~MediaSource();
  MediaSource(const MediaSource&) = delete;
  MediaSource& operator=(const MediaSource&) = delete;

  // Opens the source, its best video stream and a decoder for it; false with error() on failure.
  // `low_delay` asks the decoder not to hold frames back (cameras).
  bool open(bool low_delay = false);
  const std::string& error() const { return error_; }

  // Decodes the next video frame into `frame` (owned by the caller). Returns 1 for a frame, 0 at the end
  // of the stream, a negative FFmpeg error otherwise.
  int decode(AVFrame* frame);

  // Seeks to `seconds` (the key frame at or before it); decoding goes on from there.
  bool seek(double seconds);

  // Makes a blocking read give up (from any thread).
  void interrupt() { interrupted_ = true; }

  AVFormatContext* format() const { return format_.get(); }
  AVCodecContext* codec() const { return codec_.get(); }
  AVStream* stream() const { return stream_; }
  int stream_index() const { return stream_ ? stream_->index : -1; }
  // Seconds of a stream timestamp.
  double seconds(int64_t ts) const;
  double duration() const;
  double frame_rate() const;
  const std::string& source() const { return source_; }

 private:
  static int interrupt_cb(void* self);

  std::string source_;
  std::map<std::string, std::string> options_;
  std::string error_;
  FormatContextPtr format_;
  std::function<void()> on_close_;
  CodecContextPtr codec_;
  AVStream* stream_ = nullptr;
  PacketPtr packet_;
  bool draining_ = false;
  std::atomic<bool> interrupted_{false};
};

}  // namespace velquist::video

/*
 * Turns FFmpeg's error codes into text and passes its log lines to the application log.
 * init_ffmpeg() registers the devices and the callback once per process, but sets the level on
 * every call, so the latest caller decides it for all.
 */
#include "video/ffmpeg_util.h"

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string_view>

#include "util/log.h"

namespace velquist::video {

std::string error_text(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

namespace {

void log_callback(void* avcl, int level, const char* fmt, va_list args) {
  // A callback of one's own gets lines of every level, so the filter is applied here; larger
  // numbers are more talkative.
  if (level > av_log_get_level()) return;
  char line[1024];
  int print_prefix = 1;
  va_list copy;
  va_copy(copy, args);
  // Formatting uses up the argument list, hence the copy; text beyond the buffer is cut.
  av_log_format_line2(avcl, level, fmt, copy, line, sizeof line, &print_prefix);
  va_end(copy);
  std::string_view raw(line);
  while (!raw.empty() && (raw.back() == '\n' || raw.back() == '\r')) raw.remove_suffix(1);
  if (raw.empty()) return;
  // FFmpeg names the addresses it opens (a camera's may carry its password) and what the streams carry.
  const std::string text = vlog::outside_text(raw);
  if (level <= AV_LOG_ERROR) {
    vlog::error("FFMPEG: {}", text);
  } else if (level <= AV_LOG_WARNING) {
    vlog::warning("FFMPEG: {}", text);
  } else if (level <= AV_LOG_INFO) {
    vlog::info("FFMPEG: {}", text);
  } else {
    vlog::debug("FFMPEG: {}", text);
  }
}

int level_from_name(const std::string& name) {
  if (name == "quiet") return AV_LOG_QUIET;
  if (name == "error") return AV_LOG_ERROR;
  if (name == "warning") return AV_LOG_WARNING;
  if (name == "debug") return AV_LOG_DEBUG;
  if (name == "trace") return AV_LOG_TRACE;
  // "info" ends up here, as does any unknown name.
  return AV_LOG_INFO;
}

}  // namespace

void init_ffmpeg(const std::string& log_level) {
  static std::once_flag once;
  std::call_once(once, [] {
    avdevice_register_all();
    av_log_set_callback(log_callback);
  });
  av_log_set_level(level_from_name(log_level));
}

}  // namespace velquist::video

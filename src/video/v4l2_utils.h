#pragma once
// Which Linux video devices can capture: asked of the v4l2-ctl tool, whose "Device Caps" line carries the
// device's capability bits.
#include <string>

namespace velquist::video {

inline constexpr unsigned long V4L2_CAP_VIDEO_CAPTURE = 0x1;

// True when `v4l2-ctl -D -d <device>` reports the capture bit in its Device Caps. A missing tool, a
// missing line or a token that is no number is logged and answers false.
bool has_video_capture_capability(const std::string& device);

// The capture bit read from the tool's output (standard output, then standard error); throws
// std::runtime_error when the output has no readable Device Caps.
bool device_caps_can_capture(const std::string& tool_output);

}  // namespace velquist::video

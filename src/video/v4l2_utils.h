#pragma once
// Which Linux video devices can capture: asked of the v4l2-ctl tool, whose "Device Caps" line carries the
// device's capability bits.
#include <string>

namespace velquist::video {

inline constexpr unsigned long V4L2_CAP_VIDEO_CAPTURE = 0x1;

// How long the tool may take to answer (s); a tool (or a driver under it) that hangs must not hold its caller.
inline constexpr double V4L2_CTL_TIMEOUT = 5.0;
// How long a tool that ran out of time has after SIGTERM before SIGKILL (s), and after SIGKILL before it is
// left to a thread that reaps it whenever it ends.
inline constexpr double V4L2_CTL_KILL_GRACE = 1.0;

struct ToolLimits {
  double timeout = V4L2_CTL_TIMEOUT;
  double kill_grace = V4L2_CTL_KILL_GRACE;
};

// True when `v4l2-ctl -D -d <device>` reports the capture bit in its Device Caps. A missing tool, a tool
// that does not end within limits.timeout (it is then ended, with whatever it started, and reaped), a
// missing line or a token that is no number is logged and answers false.
bool has_video_capture_capability(const std::string& device, ToolLimits limits = {});

// The capture bit read from the tool's output (standard output, then standard error); throws
// std::runtime_error when the output has no readable Device Caps.
bool device_caps_can_capture(const std::string& tool_output);

}  // namespace velquist::video

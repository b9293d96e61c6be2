#pragma once
// The local capture devices a user may pick as a live camera address.
#include <string>
#include <vector>

namespace velquist::video {

// "<dev_dir>/<name>" for every entry of dev_dir whose name starts with "video" and whose device can
// capture, in directory order.
std::vector<std::string> get_available_video_devices(const std::string& dev_dir = "/dev");

}  // namespace velquist::video

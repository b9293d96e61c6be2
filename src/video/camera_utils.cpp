/*
 * Lists a directory's capture devices, filtering by name and then by asking the device; a
 * directory that cannot be opened gives an empty list.
 */
#include "video/camera_utils.h"

#include "video/v4l2_utils.h"

#include <dirent.h>

#include <memory>

namespace velquist::video {

std::vector<std::string> get_available_video_devices(const std::string& dev_dir) {
  std::vector<std::string> out;
  // readdir keeps the directory's own order.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(dev_dir.c_str()), closedir);
  if (!dir) return out;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    // Checked first, so that other device nodes are not probed.
    if (name.rfind("video", 0) != 0) continue;
    const std::string path = dev_dir + "/" + name;
    if (has_video_capture_capability(path)) out.push_back(path);
  }
  return out;
}

}  // namespace velquist::video

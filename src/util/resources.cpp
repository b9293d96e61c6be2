/*
 * Finds the resource folder from a base that one mutex guards; while that base is empty, each call
 * looks at the disk afresh, so the answer can change between calls.
 */
#include "util/resources.h"

#include <QCoreApplication>

#include <filesystem>
#include <mutex>

namespace velquist {

namespace {
std::mutex g_mutex;
std::string g_base;
}  // namespace

void set_resource_base(const std::string& base_dir) {
  std::lock_guard lock(g_mutex);
  g_base = base_dir;
}

std::string resource_base() {
  {
    std::lock_guard lock(g_mutex);
    if (!g_base.empty()) return g_base;
  }
  return program_base(QCoreApplication::applicationDirPath().toStdString());
}

std::string program_base(const std::string& program_dir) {
  namespace fs = std::filesystem;
  // With ec, a folder that is missing or cannot be examined counts as absent instead of throwing.
  std::error_code ec;
  if (fs::is_directory(fs::path(program_dir) / "resource", ec)) return program_dir;
  // Purely textual: /opt/bin becomes /opt/share/velquist, with no link followed.
  const fs::path installed = (fs::path(program_dir) / ".." / "share" / "velquist").lexically_normal();
  if (fs::is_directory(installed / "resource", ec)) return installed.string();
  return program_dir;
}

std::filesystem::path resource_path(const std::string& relative) {
  return std::filesystem::path(resource_base()) / "resource" / relative;
}

}  // namespace velquist

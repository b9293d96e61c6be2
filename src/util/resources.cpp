#include "util/resources.h"

#include <QCoreApplication>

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
  return QCoreApplication::applicationDirPath().toStdString();
}

std::filesystem::path resource_path(const std::string& relative) {
  return std::filesystem::path(resource_base()) / "resource" / relative;
}

}  // namespace velquist

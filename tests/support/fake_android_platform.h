#pragma once
// A stand-in for the Android platform services: folders below a root, a shared Documents copy that can
// be made to fail, and a record of full-screen, orientation and permission calls. Permission answers
// are held until the test gives them (answer_permissions), as the platform's dialogs would.
#include "util/android_platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <functional>
#include <set>
#include <stdexcept>
#include <vector>

namespace velquist::test {

class FakeAndroidPlatform : public AndroidPlatform {
 public:
  explicit FakeAndroidPlatform(QString root = QStringLiteral("/nowhere")) : root_(std::move(root)) {}

  QString shared_documents_dir() override { return root_ + "/Documents"; }
  QString application_title() override { return "Velquist"; }
  QString cache_dir() override { return root_ + "/cache"; }
  QString external_files_dir() override { return root_ + "/files"; }
  void copy_to_shared_documents(const QString& file_path, const QString& relative_path) override {
    if (fail_copy) throw std::runtime_error("storage full");
    const QString target = shared_documents_dir() + "/" + application_title() + "/" + relative_path;
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::copy(file_path, target);
    copies.push_back(relative_path);
  }
  void extract_zip(const QString&, const QString&) override {}
  void set_full_screen(bool enable) override { full_screen.push_back(enable); }
  void set_screen_orientation(ScreenOrientation orientation) override { orientations.push_back(orientation); }
  int api_level() override { return level; }
  bool check_permission(const QString& permission) override {
    checked.push_back(permission);
    return granted.count(permission) != 0;
  }
  void request_permissions(const QStringList& permissions,
                           std::function<void(QStringList, std::vector<bool>)> answer) override {
    requested.push_back(permissions);
    pending_answer = std::move(answer);
  }

  // Answers the last request as the user would: each asked permission that is in `grant` is granted.
  void answer_permissions(const std::set<QString>& grant) {
    if (!pending_answer || requested.empty()) return;
    std::vector<bool> grants;
    for (const auto& p : requested.back()) {
      grants.push_back(grant.count(p) != 0);
      if (grant.count(p)) granted.insert(p);
    }
    auto answer = std::move(pending_answer);
    pending_answer = nullptr;
    answer(requested.back(), grants);
  }

  bool fail_copy = false;
  QStringList copies;
  std::vector<bool> full_screen;
  std::vector<ScreenOrientation> orientations;
  int level = 33;
  std::set<QString> granted;
  QStringList checked;
  std::vector<QStringList> requested;
  std::function<void(QStringList, std::vector<bool>)> pending_answer;

 private:
  QString root_;
};

// Installs a fake for the scope of a test.
struct AndroidPlatformGuard {
  explicit AndroidPlatformGuard(AndroidPlatform* p) { set_android_platform(p); }
  ~AndroidPlatformGuard() { set_android_platform(nullptr); }
  AndroidPlatformGuard(const AndroidPlatformGuard&) = delete;
  AndroidPlatformGuard& operator=(const AndroidPlatformGuard&) = delete;
};

}  // namespace velquist::test

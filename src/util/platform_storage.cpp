/*
 * Picks paths for saving a file, with Android decided at run time by a non-null android_platform()
 * and iOS at compile time. A save goes through update_selection_for_platform, then the caller's
 * write, then post_process_file_for_platform, which needs the path the file was written to. The
 * other two functions tell where the result lands.
 */
#include "util/platform_storage.h"

#include "util/android_platform.h"
#include "util/log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace velquist {

namespace {

QString join_path(const QString& a, const QString& b) {
  if (b.isEmpty()) return a;
  return QDir(a).filePath(b);
}

#ifdef Q_OS_IOS
QString ios_documents_dir() {
  // absolutePath() of the data folder drops its last component: /x/Data gives /x.
  return QFileInfo(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).absolutePath();
}
#endif

}  // namespace

std::optional<QString> get_user_documents_dir(const QString& sub_folder) {
  if (AndroidPlatform* android = android_platform()) {
    return join_path(join_path(android->shared_documents_dir(), android->application_title()), sub_folder);
  }
#ifdef Q_OS_IOS
  return join_path(ios_documents_dir(), sub_folder);
#else
  return std::nullopt;
#endif
}

QString update_selection_for_platform(const QString& selection_path, const QString& file_name) {
  // Only the name part: a typed name never places the file outside the folder.
  const QString name = QFileInfo(file_name).fileName();
  if (AndroidPlatform* android = android_platform()) return join_path(android->cache_dir(), name);
#ifdef Q_OS_IOS
  return join_path(ios_documents_dir(), name);
#else
  return selection_path;
#endif
}

QString post_process_file_for_platform(const QString& file_path, const QString& sub_folder) {
  AndroidPlatform* android = android_platform();
  if (!android) return file_path;
  const QString name = QFileInfo(file_path).fileName();
  // Copying comes before removal: an exception here leaves the cache file in place, whereas a
  // failed removal is only logged.
  android->copy_to_shared_documents(file_path, join_path(sub_folder, name));
  if (!QFile::remove(file_path)) vlog::warning("PlatformStorage: could not remove {}", file_path.toStdString());
  return join_path(*get_user_documents_dir(sub_folder), name);
}

QString get_selection_path_for_platform(const QString& selection_path, const QString& sub_folder) {
  // The optional can be dereferenced because a non-null android_platform() is the case in which
  // get_user_documents_dir returns a value.
  if (android_platform()) return join_path(*get_user_documents_dir(sub_folder), QFileInfo(selection_path).fileName());
  return selection_path;
}

}  // namespace velquist

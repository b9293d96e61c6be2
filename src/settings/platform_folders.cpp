/*
 * Names the platform the build was made for and gathers its folders into one PlatformFolders
 * value. The home and documents folders are read from Qt at once, while the two Android folders
 * are stored as functions that ask Java through JNI at each call. Both of these end in
 * absolute_path_of, which turns a missing Java object into an empty text.
 */
#include "settings/platform_folders.h"

#include <QDir>
#include <QStandardPaths>
#include <QtGlobal>

#ifdef Q_OS_ANDROID
#include <QCoreApplication>
#include <QJniObject>
#endif

namespace velquist {

HostPlatform current_platform() {
#if defined(Q_OS_ANDROID)
  return HostPlatform::Android;
#elif defined(Q_OS_IOS)
  return HostPlatform::IOS;
#elif defined(Q_OS_WIN)
  return HostPlatform::Windows;
#elif defined(Q_OS_MACOS)
  return HostPlatform::MacOS;
#else
  // Any system not tested above, such as a BSD, is treated as Linux.
  return HostPlatform::Linux;
#endif
}

namespace {

#ifdef Q_OS_ANDROID
std::string absolute_path_of(const QJniObject& file) {
  if (!file.isValid()) return {};
  return file.callObjectMethod("getAbsolutePath", "()Ljava/lang/String;").toString().toStdString();
}

std::string android_external_files_dir() {
  QJniObject context = QNativeInterface::QAndroidApplication::context();
  if (!context.isValid()) return {};
  // The null argument asks for the root of the application's external files folder instead of a
  // typed subfolder such as music.
  return absolute_path_of(
      context.callObjectMethod("getExternalFilesDir", "(Ljava/lang/String;)Ljava/io/File;", static_cast<jobject>(nullptr)));
}

std::string android_external_storage_dir() {
  return absolute_path_of(
      QJniObject::callStaticObjectMethod("android/os/Environment", "getExternalStorageDirectory", "()Ljava/io/File;"));
}
#endif

}  // namespace

PlatformFolders PlatformFolders::current() {
  PlatformFolders folders;
  folders.platform = current_platform();
  folders.home_dir = QDir::toNativeSeparators(QDir::homePath()).toStdString();
  // As the desktop names it (on Linux the user's XDG_DOCUMENTS_DIR, which follows the desktop's language).
  folders.documents_dir =
      QDir::toNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).toStdString();
#ifdef Q_OS_ANDROID
  // Stored without being called, so the answer reflects the storage at the time of use.
  folders.external_files_dir = android_external_files_dir;
  folders.external_storage_dir = android_external_storage_dir;
#endif
  return folders;
}

}  // namespace velquist
